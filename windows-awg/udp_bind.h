// The device's outer transport on this platform: UDP sockets of the operating system, one
// per address family in use.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>
#include <optional>

#include "windows-awg/device.h"

namespace awg {

class UdpBind : public Transport {
public:
    explicit UdpBind(asio::io_context& io) : io_(io) {}
    // Throws asio's system_error when no socket can be opened on the port.
    void open(std::uint16_t listenPort, bool ipv6);
    void send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) override;
    // Feeds every datagram that arrives to the device, until the sockets close.
    void startReceiving(Device& device);
    void close();

private:
    asio::awaitable<void> receiveLoop(asio::ip::udp::socket& socket, Device& device);
    asio::io_context& io_;
    std::optional<asio::ip::udp::socket> v4_, v6_;
};

}  // namespace awg
