#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>
#include <memory>
#include <optional>

#include "windows-awg/transport/outer_bind.h"

namespace vamu::awg {
namespace {

// Datagrams move in batches of this many per system call, both ways.
constexpr unsigned kBatch = 64;
// The largest datagram kept; longer ones are cut by the kernel, fail authentication and are
// dropped, as no message of the protocol comes near this size.
constexpr std::size_t kDatagramRoom = 65536;
// Sends that have waited this long for a flush go out anyway, so that a driver that forgets
// to flush only loses batching.
constexpr std::size_t kPendingLimit = 256;
// What one segmented send may carry: the kernel's limits for UDP segmentation.
constexpr std::size_t kSegmentsPerSend = 64;
constexpr std::size_t kLargestSend = 65000;

// Generous socket buffers absorb bursts while the device's thread is busy. The system caps
// the plain request; an elevated process may go beyond the cap.
void enlargeBuffers(asio::ip::udp::socket& socket) {
    constexpr int kSize = 4 << 20;
    asio::error_code ignored;
    socket.set_option(asio::socket_base::receive_buffer_size(kSize), ignored);
    socket.set_option(asio::socket_base::send_buffer_size(kSize), ignored);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &kSize, sizeof kSize);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDBUFFORCE, &kSize, sizeof kSize);
}

// Coalesced receives: the kernel may hand over a run of datagrams from one sender as one
// buffer with their common size, most often the unsplit segmented send of a peer that
// segments as this program does. One read then carries up to 64 datagrams. Without the
// option (older kernels) every datagram arrives on its own, as before.
void acceptCoalesced(asio::ip::udp::socket& socket) {
    const int on = 1;
    ::setsockopt(socket.native_handle(), SOL_UDP, UDP_GRO, &on, sizeof on);
}

// Receive slots for recvmmsg. The memory is left uninitialised on purpose: a slot's pages
// become resident only as far as datagrams fill them.
struct ReceiveBatch {
    ReceiveBatch() : memory(new std::uint8_t[kBatch * kDatagramRoom]) {
        for (unsigned i = 0; i < kBatch; ++i) {
            iov[i] = {memory.get() + i * kDatagramRoom, kDatagramRoom};
        }
    }
    void prepare() {
        for (unsigned i = 0; i < kBatch; ++i) {
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &iov[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &from[i];
            headers[i].msg_hdr.msg_namelen = sizeof from[i];
            headers[i].msg_hdr.msg_control = control[i];
            headers[i].msg_hdr.msg_controllen = sizeof control[i];
        }
    }
    // The size of each datagram in slot i: the coalesced size, or the whole slot.
    std::size_t datagramSize(unsigned i) {
        msghdr& h = headers[i].msg_hdr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
            if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) {
                int size = 0;
                std::memcpy(&size, CMSG_DATA(c), sizeof size);
                if (size > 0) {
                    return static_cast<std::size_t>(size);
                }
            }
        }
        return headers[i].msg_len;
    }
    std::unique_ptr<std::uint8_t[]> memory;
    iovec iov[kBatch];
    sockaddr_storage from[kBatch];
    mmsghdr headers[kBatch];
    alignas(cmsghdr) std::uint8_t control[kBatch][CMSG_SPACE(sizeof(int))];
};

asio::ip::udp::endpoint endpointOf(const sockaddr_storage& address, socklen_t length) {
    asio::ip::udp::endpoint endpoint;
    if (length <= endpoint.capacity()) {
        std::memcpy(endpoint.data(), &address, length);
        endpoint.resize(length);
    }
    return endpoint;
}

}  // namespace

struct OuterBind::Impl {
    explicit Impl(asio::io_context& context) : io(context) {}

    asio::awaitable<void> receiveLoop(asio::ip::udp::socket& socket, Device& device);
    void sendDatagrams(asio::ip::udp::socket& socket, bool v6,
                       std::span<const OutgoingDatagram> list);
    void sendBatch(asio::ip::udp::socket& socket, bool v6);
    void flushAll() {
        if (v4) {
            sendBatch(*v4, false);
        }
        if (v6) {
            sendBatch(*v6, true);
        }
    }

    asio::io_context& io;
    std::optional<asio::ip::udp::socket> v4, v6;
    // Datagrams waiting for the next flush, one queue per socket, stored back to back.
    struct Pending {
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<asio::ip::udp::endpoint, std::size_t>> datagrams;  // end offsets
    } pending[2];
    bool segmentingAllowed[2] = {true, true};
    std::vector<iovec> pieces;
    std::vector<OutgoingDatagram> views;
};

asio::awaitable<void> OuterBind::Impl::receiveLoop(asio::ip::udp::socket& socket, Device& device) {
    auto batch = std::make_unique<ReceiveBatch>();
    std::vector<OuterDatagram> burst;
    for (;;) {
        co_await socket.async_wait(asio::socket_base::wait_read, asio::use_awaitable);
        if (!socket.is_open()) {
            co_return;
        }
        // Drain what is queued before waiting again: one wake-up per burst, not per datagram.
        for (int round = 0; round < 16; ++round) {
            batch->prepare();
            const int n =
                ::recvmmsg(socket.native_handle(), batch->headers, kBatch, MSG_DONTWAIT, nullptr);
            if (n <= 0) {
                break;
            }
            burst.clear();
            for (int i = 0; i < n; ++i) {
                const msghdr& h = batch->headers[i].msg_hdr;
                if (h.msg_flags & MSG_TRUNC) {
                    continue;
                }
                const auto from = endpointOf(batch->from[i], h.msg_namelen);
                const std::span slot(batch->memory.get() + i * kDatagramRoom,
                                     batch->headers[i].msg_len);
                const std::size_t size = batch->datagramSize(static_cast<unsigned>(i));
                for (std::size_t at = 0; at < slot.size(); at += size) {
                    burst.push_back({slot.subspan(at, std::min(size, slot.size() - at)), from});
                }
            }
            device.receiveOuter(burst);
            // Answers to this batch (handshake replies, keepalives) leave together.
            flushAll();
            if (static_cast<unsigned>(n) < kBatch && burst.size() < kBatch) {
                break;
            }
            // A full batch: end the turn, so that the stack's thread starts on these packets
            // while this one reads and decrypts the next.
            co_await asio::post(socket.get_executor(), asio::use_awaitable);
            if (!socket.is_open()) {
                co_return;
            }
        }
    }
}

// A full socket buffer drops the rest of the batch, as a congested link would. Runs of
// equal-sized datagrams to one destination (a bulk stream's segments) leave as one segmented
// send, which the kernel routes once and cuts into datagrams at the end; where the kernel or
// the path refuses that, the socket goes back to one datagram per message for good. Each
// datagram is a piece of its message of its own, so they need not lie back to back.
void OuterBind::Impl::sendDatagrams(asio::ip::udp::socket& socket, bool v6,
                                    std::span<const OutgoingDatagram> list) {
    bool& segmenting = segmentingAllowed[v6 ? 1 : 0];
    mmsghdr headers[kBatch];
    alignas(cmsghdr) std::uint8_t control[kBatch][CMSG_SPACE(sizeof(std::uint16_t))];
    std::size_t first[kBatch + 1];  // the message's first datagram
    pieces.resize(kBatch * kSegmentsPerSend);
    std::size_t next = 0;
    while (next < list.size()) {
        unsigned count = 0;
        std::size_t used = 0;
        for (; count < kBatch && next < list.size(); ++count) {
            const auto& to = list[next].to;
            const std::size_t size = list[next].bytes.size();
            std::size_t last = next + 1, total = size;
            // Equal sizes, the last one possibly shorter, together at most 64 KiB.
            while (segmenting && last < list.size() && last - next < kSegmentsPerSend &&
                   list[last].to == to && total + list[last].bytes.size() <= kLargestSend) {
                const std::size_t s = list[last].bytes.size();
                if (s > size) {
                    break;
                }
                total += s;
                ++last;
                if (s < size) {
                    break;
                }
            }
            first[count] = next;
            iovec* piece = &pieces[used];
            for (std::size_t i = next; i < last; ++i) {
                pieces[used++] = {const_cast<std::uint8_t*>(list[i].bytes.data()),
                                  list[i].bytes.size()};
            }
            headers[count] = {};
            msghdr& h = headers[count].msg_hdr;
            h.msg_iov = piece;
            h.msg_iovlen = last - next;
            h.msg_name = const_cast<void*>(static_cast<const void*>(to.data()));
            h.msg_namelen = static_cast<socklen_t>(to.size());
            if (last - next > 1) {
                h.msg_control = control[count];
                h.msg_controllen = sizeof control[count];
                cmsghdr* c = CMSG_FIRSTHDR(&h);
                c->cmsg_level = SOL_UDP;
                c->cmsg_type = UDP_SEGMENT;
                c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
                const auto segment = static_cast<std::uint16_t>(size);
                std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
            }
            next = last;
        }
        first[count] = next;
        for (unsigned sent = 0; sent < count;) {
            const int n = ::sendmmsg(socket.native_handle(), headers + sent, count - sent, 0);
            if (n > 0) {
                sent += static_cast<unsigned>(n);
                continue;
            }
            const bool segmented = headers[sent].msg_hdr.msg_control != nullptr;
            if (n < 0 && segmented && (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT)) {
                segmenting = false;
                next = first[sent];
                break;
            }
            // An unreachable or refused destination fails one message; skip it and go on.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) {
                ++sent;
                continue;
            }
            next = list.size();
            break;
        }
    }
}

void OuterBind::Impl::sendBatch(asio::ip::udp::socket& socket, bool v6) {
    Pending& queue = pending[v6 ? 1 : 0];
    std::size_t start = 0;
    for (const auto& [to, end] : queue.datagrams) {
        views.push_back({to, std::span(queue.bytes).subspan(start, end - start)});
        start = end;
    }
    sendDatagrams(socket, v6, views);
    views.clear();
    queue.bytes.clear();
    queue.datagrams.clear();
}

// Linux sockets copy datagrams into pageable memory, so the MTU sizes nothing here.
OuterBind::OuterBind(asio::io_context& io, std::size_t) : impl_(std::make_unique<Impl>(io)) {}

OuterBind::~OuterBind() {
    close();
}

void OuterBind::open(std::uint16_t listenPort, bool ipv6) {
    impl_->v4.emplace(impl_->io, asio::ip::udp::endpoint(asio::ip::udp::v4(), listenPort));
    impl_->v4->non_blocking(true);
    enlargeBuffers(*impl_->v4);
    acceptCoalesced(*impl_->v4);
    if (ipv6) {
        impl_->v6.emplace(impl_->io, asio::ip::udp::v6());
        impl_->v6->set_option(asio::ip::v6_only(true));
        impl_->v6->bind(asio::ip::udp::endpoint(asio::ip::udp::v6(), listenPort));
        impl_->v6->non_blocking(true);
        enlargeBuffers(*impl_->v6);
        acceptCoalesced(*impl_->v6);
    }
}

void OuterBind::send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
    const bool v6 = !to.address().is_v4();
    auto& socket = v6 ? impl_->v6 : impl_->v4;
    if (!socket) {
        return;
    }
    Impl::Pending& queue = impl_->pending[v6 ? 1 : 0];
    queue.bytes.insert(queue.bytes.end(), datagram.begin(), datagram.end());
    queue.datagrams.emplace_back(to, queue.bytes.size());
    if (queue.datagrams.size() >= kPendingLimit) {
        impl_->sendBatch(*socket, v6);
    }
}

void OuterBind::flush() {
    impl_->flushAll();
}

void OuterBind::sendBurst(std::span<const OutgoingDatagram> burst) {
    impl_->flushAll();
    // Runs of one address family go to that family's socket, in order.
    for (std::size_t first = 0; first < burst.size();) {
        const bool v6 = !burst[first].to.address().is_v4();
        std::size_t last = first + 1;
        while (last < burst.size() && !burst[last].to.address().is_v4() == v6) {
            ++last;
        }
        if (auto& socket = v6 ? impl_->v6 : impl_->v4) {
            impl_->sendDatagrams(*socket, v6, burst.subspan(first, last - first));
        }
        first = last;
    }
}

void OuterBind::startReceiving(Device& device) {
    for (auto* socket : {&impl_->v4, &impl_->v6}) {
        if (*socket) {
            asio::co_spawn(impl_->io, impl_->receiveLoop(**socket, device), asio::detached);
        }
    }
}

void OuterBind::close() {
    asio::error_code ignored;
    if (impl_->v4) {
        impl_->v4->close(ignored);
    }
    if (impl_->v6) {
        impl_->v6->close(ignored);
    }
}

}  // namespace vamu::awg
