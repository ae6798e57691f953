// A Linux tun interface opened by this process: layer-3 packets without the packet-information
// prefix, through a non-blocking descriptor. The interface exists as long as the descriptor is
// open.
//
// Where the system allows it, the interface runs with TCP offloads: it hands over and takes
// super-packets of up to 64 KiB, which this class cuts into segments and builds from them
// (tcp_offload.h), so that callers see only packets as they travel in the tunnel.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "windows-awg/responder/tcp_offload.h"

namespace vamu::awg {

class TunDevice {
public:
    // Creates (or attaches to) the tun interface of that name; throws std::system_error.
    explicit TunDevice(const std::string& name);
    ~TunDevice();
    TunDevice(const TunDevice&) = delete;
    TunDevice& operator=(const TunDevice&) = delete;

    int fd() const { return fd_; }
    bool offloads() const { return offloads_; }
    // The packets of one read to sink; false when nothing was waiting. Throws
    // std::system_error on other errors.
    bool read(const PacketSink& sink);
    // A packet to the system, held back while it may join the next one; flush() ends the
    // burst. A packet the interface cannot take now is dropped, as a full queue of a real link
    // would drop it.
    void write(std::span<const std::uint8_t> packet);
    void flush();

private:
    void writeFrame(const FrameHeader& header, std::span<const std::uint8_t> packet);

    int fd_ = -1;
    bool offloads_ = false;
    TcpCoalescer coalescer_;
    // The largest frame the interface hands over: its header and a 64 KiB packet.
    std::array<std::uint8_t, sizeof(FrameHeader) + 65536> frame_{};
    std::vector<std::uint8_t> segment_;
};

}  // namespace vamu::awg
