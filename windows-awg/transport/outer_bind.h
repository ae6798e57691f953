// The device's outer transport: UDP sockets of the operating system, one per address family
// in use. Linux uses asio's sockets; Windows uses registered I/O (RIO).
#pragma once

#include <asio/io_context.hpp>
#include <memory>

#include "windows-awg/device/device.h"

namespace vamu::awg {

class OuterBind : public Transport {
public:
    // `mtu` is the tunnel's: it sizes what Windows pins for each datagram in flight.
    OuterBind(asio::io_context& io, std::size_t mtu);
    ~OuterBind() override;
    // Throws std::system_error when no socket can be opened on the port.
    void open(std::uint16_t listenPort, bool ipv6);
    // Drops the datagram when the socket is busy, as a congested link would.
    void send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) override;
    void flush() override;
    // Linux sends straight from the caller's memory; Windows copies into its registered slots.
    void sendBurst(std::span<const OutgoingDatagram> burst) override;
    // Feeds every datagram that arrives to the device, until the sockets close.
    void startReceiving(Device& device);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vamu::awg
