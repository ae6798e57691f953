#include "windows-awg/udp_bind.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/use_awaitable.hpp>

namespace awg {
namespace {

// Generous socket buffers absorb bursts while the single event-loop thread is busy. The
// system caps the plain request; an elevated process may go beyond the cap.
void enlargeBuffers(asio::ip::udp::socket& socket) {
    constexpr int kSize = 4 << 20;
    asio::error_code ignored;
    socket.set_option(asio::socket_base::receive_buffer_size(kSize), ignored);
    socket.set_option(asio::socket_base::send_buffer_size(kSize), ignored);
#ifdef SO_RCVBUFFORCE
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &kSize, sizeof kSize);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDBUFFORCE, &kSize, sizeof kSize);
#endif
}

}  // namespace

void UdpBind::open(std::uint16_t listenPort, bool ipv6) {
    v4_.emplace(io_, asio::ip::udp::endpoint(asio::ip::udp::v4(), listenPort));
    v4_->non_blocking(true);
    enlargeBuffers(*v4_);
    if (ipv6) {
        v6_.emplace(io_, asio::ip::udp::v6());
        v6_->set_option(asio::ip::v6_only(true));
        v6_->bind(asio::ip::udp::endpoint(asio::ip::udp::v6(), listenPort));
        v6_->non_blocking(true);
        enlargeBuffers(*v6_);
    }
}

void UdpBind::send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
    auto& socket = to.address().is_v4() ? v4_ : v6_;
    if (!socket)
        return;
    asio::error_code ec;
    // A full send buffer drops the datagram, as a congested link would; TCP inside recovers.
    socket->send_to(asio::buffer(datagram.data(), datagram.size()), to, 0, ec);
}

void UdpBind::startReceiving(Device& device) {
    if (v4_)
        asio::co_spawn(io_, receiveLoop(*v4_, device), asio::detached);
    if (v6_)
        asio::co_spawn(io_, receiveLoop(*v6_, device), asio::detached);
}

asio::awaitable<void> UdpBind::receiveLoop(asio::ip::udp::socket& socket, Device& device) {
    std::vector<std::uint8_t> buffer(65536);
    asio::ip::udp::endpoint from;
    for (;;) {
        co_await socket.async_wait(asio::socket_base::wait_read, asio::use_awaitable);
        // Drain what is queued before waiting again: one wake-up per burst, not per datagram.
        for (int i = 0; i < 256; ++i) {
            asio::error_code ec;
            const std::size_t n = socket.receive_from(asio::buffer(buffer), from, 0, ec);
            if (ec == asio::error::would_block)
                break;
            if (ec) {
                if (!socket.is_open())
                    co_return;
                continue;
            }
            device.receiveOuter(std::span(buffer.data(), n), from);
        }
    }
}

void UdpBind::close() {
    asio::error_code ignored;
    if (v4_)
        v4_->close(ignored);
    if (v6_)
        v6_->close(ignored);
}

}  // namespace awg
