/*
 * Carries the device's outer datagrams over non-blocking UDP sockets, one for IPv4 and optionally
 * one for IPv6. open fills the sockets, so it has to precede send and startReceiving. Each socket
 * gets its own coroutine on the shared io_context, which hands datagrams to the device
 * synchronously and ends once the socket is closed.
 */
#include <sys/socket.h>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>

#include "windows-awg/outer_bind.h"

namespace awg {
namespace {

// Generous socket buffers absorb bursts while the single event-loop thread is busy. The
// system caps the plain request; an elevated process may go beyond the cap.
void enlargeBuffers(asio::ip::udp::socket& socket) {
    // 4 << 20 is 4,194,304 bytes (4 MiB) per direction. Failures are ignored throughout, so a
    // refused request leaves the size that was already in force.
    constexpr int kSize = 4 << 20;
    asio::error_code ignored;
    socket.set_option(asio::socket_base::receive_buffer_size(kSize), ignored);
    socket.set_option(asio::socket_base::send_buffer_size(kSize), ignored);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &kSize, sizeof kSize);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDBUFFORCE, &kSize, sizeof kSize);
}

asio::awaitable<void> receiveLoop(asio::ip::udp::socket& socket, Device& device) {
    // Larger than a UDP payload can be, so nothing is truncated. The next receive overwrites it,
    // so the span given to the device holds good just for that call.
    std::vector<std::uint8_t> buffer(65536);
    asio::ip::udp::endpoint from;
    for (;;) {
        // Closing the socket makes this wait throw, which ends the coroutine; asio::detached
        // discards the exception.
        co_await socket.async_wait(asio::socket_base::wait_read, asio::use_awaitable);
        // Drain what is queued before waiting again: one wake-up per burst, not per datagram.
        for (int i = 0; i < 256; ++i) {
            asio::error_code ec;
            const std::size_t n = socket.receive_from(asio::buffer(buffer), from, 0, ec);
            if (ec == asio::error::would_block)
                break;
            if (ec) {
                // An error on an open socket uses up one of the 256 turns and the loop carries on.
                if (!socket.is_open())
                    co_return;
                continue;
            }
            device.receiveOuter(std::span(buffer.data(), n), from);
        }
    }
}

}  // namespace

struct OuterBind::Impl {
    explicit Impl(asio::io_context& context) : io(context) {}
    asio::io_context& io;
    std::optional<asio::ip::udp::socket> v4, v6;
};

OuterBind::OuterBind(asio::io_context& io) : impl_(std::make_unique<Impl>(io)) {}

OuterBind::~OuterBind() {
    close();
}

void OuterBind::open(std::uint16_t listenPort, bool ipv6) {
    impl_->v4.emplace(impl_->io, asio::ip::udp::endpoint(asio::ip::udp::v4(), listenPort));
    impl_->v4->non_blocking(true);
    enlargeBuffers(*impl_->v4);
    if (ipv6) {
        impl_->v6.emplace(impl_->io, asio::ip::udp::v6());
        // Has to be set before bind, or the IPv6 wildcard would also claim the IPv4 port taken
        // above. That is why this socket is opened and bound in separate steps.
        impl_->v6->set_option(asio::ip::v6_only(true));
        impl_->v6->bind(asio::ip::udp::endpoint(asio::ip::udp::v6(), listenPort));
        impl_->v6->non_blocking(true);
        enlargeBuffers(*impl_->v6);
    }
}

void OuterBind::send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
    auto& socket = to.address().is_v4() ? impl_->v4 : impl_->v6;
    if (!socket)
        return;
    // A full send buffer or an unreachable peer loses the datagram, as the network itself might.
    asio::error_code ec;
    socket->send_to(asio::buffer(datagram.data(), datagram.size()), to, 0, ec);
}

void OuterBind::flush() {}

void OuterBind::startReceiving(Device& device) {
    for (auto* socket : {&impl_->v4, &impl_->v6}) {
        if (*socket)
            asio::co_spawn(impl_->io, receiveLoop(**socket, device), asio::detached);
    }
}

void OuterBind::close() {
    asio::error_code ignored;
    if (impl_->v4)
        impl_->v4->close(ignored);
    if (impl_->v6)
        impl_->v6->close(ignored);
}

}  // namespace awg
