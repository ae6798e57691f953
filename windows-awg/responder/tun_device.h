// A Linux tun interface opened by this process: layer-3 packets without the packet-information
// prefix, read and written through a non-blocking descriptor. The interface exists as long as
// the descriptor is open.
#pragma once

#include <span>
#include <string>

namespace awg {

class TunDevice {
public:
    // Creates (or attaches to) the tun interface of that name; throws std::system_error.
    explicit TunDevice(const std::string& name);
    ~TunDevice();
    TunDevice(const TunDevice&) = delete;
    TunDevice& operator=(const TunDevice&) = delete;

    int fd() const { return fd_; }
    // One packet into buffer; 0 when none is waiting. Throws std::system_error on other errors.
    std::size_t read(std::span<std::uint8_t> buffer);
    // One packet to the system; a packet the interface cannot take now is dropped, as a full
    // queue of a real link would drop it.
    void write(std::span<const std::uint8_t> packet);

private:
    int fd_ = -1;
};

}  // namespace awg
