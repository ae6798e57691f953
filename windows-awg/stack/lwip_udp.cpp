/*
 * Exchanges datagrams with one remote address and port over an lwIP UDP pcb. lwIP calls onRecv for
 * each arrival, which copies it into queue_ and signals readable_; the receive() coroutine waits
 * on that signal and takes one datagram at a time. send() goes straight to lwIP without queueing
 * here, and close() wakes a waiting reader.
 */
#include "windows-awg/stack/lwip_udp.h"

#include <lwip/udp.h>

#include <algorithm>
#include <cstring>

namespace vamu::awg {
namespace {

// Datagrams waiting for a slow reader beyond this are dropped, as a socket buffer would.
constexpr std::size_t kMaxQueued = 512;

}  // namespace

UdpSocket::UdpSocket(Stack& stack, const asio::ip::address& address, std::uint16_t port)
    : readable_(stack.io().get_executor()) {
    pcb_ = udp_new_ip_type(address.is_v4() ? IPADDR_TYPE_V4 : IPADDR_TYPE_V6);
    if (!pcb_) {
        throw StreamError("out of memory");
    }
    ip_addr_t remote{};
    if (address.is_v4()) {
        IP_ADDR4(&remote, 0, 0, 0, 0);
        ip_2_ip4(&remote)->addr = lwip_htonl(address.to_v4().to_uint());
    } else {
        IP_SET_TYPE(&remote, IPADDR_TYPE_V6);
        const auto b = address.to_v6().to_bytes();
        std::memcpy(ip_2_ip6(&remote)->addr, b.data(), 16);
        ip6_addr_clear_zone(ip_2_ip6(&remote));
    }
    if (udp_connect(pcb_, &remote, port) != ERR_OK) {
        // The destructor does not run after a throw here, so the pcb is removed by hand.
        udp_remove(pcb_);
        pcb_ = nullptr;
        throw StreamError("udp connect failed");
    }
    udp_recv(pcb_, &UdpSocket::onRecv, this);
}

UdpSocket::~UdpSocket() {
    close();
}

// The callback owns the pbuf and frees it on both paths. When the queue is full, the newest
// datagram is the one lost.
void UdpSocket::onRecv(void* arg, udp_pcb*, pbuf* p, const ip_addr_t*, unsigned short) {
    auto* self = static_cast<UdpSocket*>(arg);
    if (self->queue_.size() < kMaxQueued) {
        std::vector<std::uint8_t> d(p->tot_len);
        pbuf_copy_partial(p, d.data(), p->tot_len, 0);
        self->queue_.push_back(std::move(d));
        self->readable_.notify();
    }
    pbuf_free(p);
}

void UdpSocket::send(std::span<const std::uint8_t> datagram) {
    if (!pcb_) {
        throw StreamError("socket closed");
    }
    if (datagram.size() > 0xffff) {
        throw StreamError("datagram too large");
    }
    pbuf* p = pbuf_alloc(PBUF_TRANSPORT, static_cast<u16_t>(datagram.size()), PBUF_RAM);
    if (!p) {
        throw StreamError("out of memory");
    }
    pbuf_take(p, datagram.data(), static_cast<u16_t>(datagram.size()));
    const err_t err = udp_send(pcb_, p);
    // udp_send leaves the pbuf with its caller, so it is freed whether or not the send succeeded.
    pbuf_free(p);
    if (err != ERR_OK) {
        throw StreamError("udp send failed");
    }
}

asio::awaitable<std::optional<std::size_t>> UdpSocket::receive(
    std::span<std::uint8_t> buffer, std::chrono::steady_clock::time_point deadline) {
    while (queue_.empty() && !closed_) {
        if (!co_await readable_.waitUntil(deadline)) {
            co_return std::nullopt;
        }
    }
    // Datagrams queued before close() are still handed out; nullopt comes only once the queue is
    // empty. An empty datagram returns 0 instead.
    if (queue_.empty()) {
        co_return std::nullopt;
    }
    const std::vector<std::uint8_t> d = std::move(queue_.front());
    queue_.pop_front();
    // A 1500-byte datagram read into 1200 bytes returns 1200, and the other 300 are lost.
    const std::size_t n = std::min(buffer.size(), d.size());
    std::memcpy(buffer.data(), d.data(), n);
    co_return n;
}

void UdpSocket::close() {
    if (pcb_) {
        udp_recv(pcb_, nullptr, nullptr);
        udp_remove(pcb_);
        pcb_ = nullptr;
    }
    closed_ = true;
    readable_.notify();
}

}  // namespace vamu::awg
