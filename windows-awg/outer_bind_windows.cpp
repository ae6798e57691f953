// The outer transport on Windows: one registered-I/O UDP socket per address family. Receive
// and send buffers are registered once; receives complete into a queue whose event the event
// loop waits on, sends into a queue that is reaped whenever a send slot is needed.
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/windows/object_handle.hpp>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "windows-awg/datagram_slot.h"
#include "windows-awg/outer_bind.h"
#include "windows-awg/rio_api_windows.h"

namespace awg {
namespace {

// SOCKADDR_INET is a union that fits either family, so address slots are the same size for both
// sockets.
constexpr ULONG kAddressSize = sizeof(SOCKADDR_INET);
// Send completions reaped at a time; each direction holds four such batches in flight.
constexpr ULONG kBatch = 64;
constexpr ULONG kReceiveSlots = 4 * kBatch;
constexpr ULONG kSendSlots = 4 * kBatch;

// Call it directly after the failing call, since another call in between could replace the
// thread's last error.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(WSAGetLastError(), std::system_category(), what);
}

// One socket with its registered memory: kReceiveSlots then kSendSlots data slots of the MTU's
// datagram size, followed by one address slot for each.
class RioSocket {
public:
    RioSocket(asio::io_context& io, int family, std::uint16_t port, std::size_t mtu)
        : event_(io), slotSize_(static_cast<ULONG>(datagramSlotSize(mtu))) {
        // A constructor that throws runs no destructor: what was made so far is let go here.
        try {
            open(family, port);
        } catch (...) {
            release();
            throw;
        }
    }

    ~RioSocket() { release(); }

    // Copies the datagram and its address into a free registered slot, so the caller may reuse its
    // memory on return. The datagram is dropped silently when it exceeds the slot, when no slot is
    // free even after reaping, or when the request is refused.
    void send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
        if (datagram.size() > slotSize_)
            return;
        if (freeSends_.empty())
            reapSends();
        if (freeSends_.empty())
            return;
        const ULONG slot = freeSends_.back();
        freeSends_.pop_back();
        std::memcpy(data(slot), datagram.data(), datagram.size());
        // An IPv4 address fills 16 of the 28 bytes; zeroing clears what an earlier send left in
        // the rest.
        std::memset(address(slot), 0, kAddressSize);
        std::memcpy(address(slot), to.data(), to.size());
        rio::Buf payload = dataBuf(slot, static_cast<ULONG>(datagram.size()));
        rio::Buf remote = addressBuf(slot);
        // The slot number travels as the request context and comes back in the completion, which
        // is how reapSends knows what to free. A refused request yields no completion, so its slot
        // is returned here.
        if (!table_.sendEx(requests_, &payload, 1, nullptr, &remote, nullptr, nullptr, 0,
                           reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(slot)))) {
            freeSends_.push_back(slot);
        }
    }

    asio::awaitable<void> receiveLoop(Device& device) {
        // Room for as many results as there are receive slots, so one dequeue can empty the queue.
        std::vector<rio::Result> results(kReceiveSlots);
        for (;;) {
            // Arms the queue for a single signal, so it is repeated before every wait. If
            // completions are already queued the event is signalled at once, so those that arrived
            // since the last dequeue are not missed.
            table_.notify(receiveQueue_);
            co_await event_.async_wait(asio::use_awaitable);
            const ULONG n = table_.dequeueCompletion(receiveQueue_, results.data(), kReceiveSlots);
            if (n == rio::kCorruptCompletionQueue)
                co_return;
            for (ULONG i = 0; i < n; ++i) {
                const auto slot = static_cast<ULONG>(results[i].requestContext);
                // A failed receive delivers nothing, but its slot is still posted again below.
                if (results[i].status == 0) {
                    asio::ip::udp::endpoint from;
                    const auto* a = reinterpret_cast<const SOCKADDR_INET*>(address(slot));
                    // The family stored in the slot decides how much of it is the sender's
                    // address: 16 bytes for IPv4, 28 for IPv6.
                    const std::size_t size =
                        a->si_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
                    std::memcpy(from.data(), a, size);
                    from.resize(size);
                    device.receiveOuter(std::span(data(slot), results[i].bytesTransferred), from);
                }
                // Comes after the device call because the device reads the datagram in place; once
                // posted, the slot may be overwritten by the next one.
                postReceive(slot);
            }
        }
    }

    // Closing the event makes the wait in receiveLoop throw, which ends that coroutine. The
    // socket, queues and memory stay until release.
    void close() {
        asio::error_code ignored;
        event_.close(ignored);
    }

private:
    // The order matters: the function table is fetched through the socket, the request queue needs
    // both completion queues, and posting receives needs the request queue and the registered
    // buffer. A failed step throws, and the constructor then releases what exists.
    void open(int family, std::uint16_t port) {
        socket_ = WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | rio::kFlagRegisteredIo);
        if (socket_ == INVALID_SOCKET)
            fail("socket");
        if (family == AF_INET6) {
            DWORD only = 1;
            // Set before bind so that the IPv6 socket leaves the same port free for the IPv4 one.
            setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<char*>(&only),
                       sizeof only);
        }
        // The zeroed address is the wildcard, so the socket listens on all local addresses of its
        // family.
        SOCKADDR_INET local{};
        local.si_family = static_cast<ADDRESS_FAMILY>(family);
        if (family == AF_INET) {
            local.Ipv4.sin_port = htons(port);
        } else {
            local.Ipv6.sin6_port = htons(port);
        }
        const int localSize = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (bind(socket_, reinterpret_cast<sockaddr*>(&local), localSize) != 0)
            fail("bind");
        GUID id = rio::kMultipleRioId;
        DWORD bytes = 0;
        table_.cbSize = sizeof table_;
        if (WSAIoctl(socket_, rio::kGetMultipleExtensionFunctionPointer, &id, sizeof id, &table_,
                     sizeof table_, &bytes, nullptr, nullptr) != 0) {
            fail("registered I/O unavailable");
        }
        const ULONG slots = kReceiveSlots + kSendSlots;
        // With a slot size of 1500, for example, this is 512 * (1500 + 28) = 782,336 bytes. The
        // vector must not be resized afterwards, since the registration refers to this very
        // memory.
        memory_.resize(std::size_t(slots) * (slotSize_ + kAddressSize));
        buffer_ = table_.registerBuffer(reinterpret_cast<PCHAR>(memory_.data()),
                                        static_cast<DWORD>(memory_.size()));
        if (buffer_ == rio::kInvalidBufferId)
            fail("buffer registration");
        // An auto-reset event, initially unsignalled: a completed wait clears it again.
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event)
            fail("event");
        // event_ owns the handle from here on and closes it, so release does not. The raw value is
        // still needed for the notification below.
        event_.assign(event);
        rio::NotificationCompletion notification{};
        notification.type = rio::kEventCompletion;
        notification.event.eventHandle = event;
        notification.event.notifyReset = TRUE;
        receiveQueue_ = table_.createCompletionQueue(kReceiveSlots, &notification);
        // No notification for sends: reapSends polls this queue.
        sendQueue_ = table_.createCompletionQueue(kSendSlots, nullptr);
        if (!receiveQueue_ || !sendQueue_)
            fail("completion queue");
        // The limits on outstanding requests equal the completion queue sizes, so there is room
        // for a completion of every request in flight.
        requests_ = table_.createRequestQueue(socket_, kReceiveSlots, 1, kSendSlots, 1,
                                              receiveQueue_, sendQueue_, nullptr);
        if (!requests_)
            fail("request queue");
        // Receives are posted before the loop starts, so datagrams that arrive between open and
        // startReceiving wait in their slots.
        for (ULONG i = 0; i < kReceiveSlots; ++i)
            postReceive(i);
        // Send slots are numbered 256 to 511, behind the receive slots 0 to 255.
        for (ULONG i = 0; i < kSendSlots; ++i)
            freeSends_.push_back(kReceiveSlots + i);
    }

    // Copes with a half-built object because members start out at their invalid values. The socket
    // goes first: closing it also ends the request queue, which has no close call of its own and
    // uses the queues and buffer released after it.
    void release() {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
        if (receiveQueue_)
            table_.closeCompletionQueue(receiveQueue_);
        if (sendQueue_)
            table_.closeCompletionQueue(sendQueue_);
        if (buffer_ != rio::kInvalidBufferId)
            table_.deregisterBuffer(buffer_);
    }

    std::uint8_t* data(ULONG slot) { return memory_.data() + std::size_t(slot) * slotSize_; }
    std::uint8_t* address(ULONG slot) {
        const std::size_t slots = kReceiveSlots + kSendSlots;
        return memory_.data() + slots * slotSize_ + std::size_t(slot) * kAddressSize;
    }
    // The same layout as data() and address(), but as offsets into the registered buffer; the two
    // pairs have to change together.
    rio::Buf dataBuf(ULONG slot, ULONG length) const { return {buffer_, slot * slotSize_, length}; }
    rio::Buf addressBuf(ULONG slot) const {
        return {buffer_, (kReceiveSlots + kSendSlots) * slotSize_ + slot * kAddressSize,
                kAddressSize};
    }

    void postReceive(ULONG slot) {
        rio::Buf payload = dataBuf(slot, slotSize_);
        rio::Buf remote = addressBuf(slot);
        table_.receiveEx(requests_, &payload, 1, nullptr, &remote, nullptr, nullptr, 0,
                         reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(slot)));
    }

    // Frees up to 64 slots whatever the status of their sends, so a failed send is simply lost.
    void reapSends() {
        rio::Result results[kBatch];
        const ULONG n = table_.dequeueCompletion(sendQueue_, results, kBatch);
        if (n == rio::kCorruptCompletionQueue)
            return;
        for (ULONG i = 0; i < n; ++i)
            freeSends_.push_back(static_cast<ULONG>(results[i].requestContext));
    }

    SOCKET socket_ = INVALID_SOCKET;
    rio::FunctionTable table_{};
    std::vector<std::uint8_t> memory_;
    rio::BufferId buffer_ = rio::kInvalidBufferId;
    rio::CompletionQueue receiveQueue_ = nullptr, sendQueue_ = nullptr;
    rio::RequestQueue requests_ = nullptr;
    std::vector<ULONG> freeSends_;
    asio::windows::object_handle event_;
    ULONG slotSize_;
};

}  // namespace

struct OuterBind::Impl {
    Impl(asio::io_context& context, std::size_t tunnelMtu) : io(context), mtu(tunnelMtu) {}
    asio::io_context& io;
    std::size_t mtu;
    std::optional<RioSocket> v4, v6;
};

OuterBind::OuterBind(asio::io_context& io, std::size_t mtu)
    : impl_(std::make_unique<Impl>(io, mtu)) {
    // Winsock counts startups per process; the destructor's WSACleanup balances this one.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

OuterBind::~OuterBind() {
    // The sockets have to be closed while Winsock is still running, hence the explicit reset
    // before the cleanup.
    impl_.reset();
    WSACleanup();
}

void OuterBind::open(std::uint16_t listenPort, bool ipv6) {
    // Built in place because a RioSocket can be neither copied nor moved; its receive coroutine
    // keeps using this same object.
    impl_->v4.emplace(impl_->io, AF_INET, listenPort, impl_->mtu);
    if (ipv6)
        impl_->v6.emplace(impl_->io, AF_INET6, listenPort, impl_->mtu);
}

void OuterBind::send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
    auto& socket = to.address().is_v4() ? impl_->v4 : impl_->v6;
    if (socket)
        socket->send(to, datagram);
}

// Each send is handed to registered I/O at once; there is no batch to release.
void OuterBind::flush() {}

void OuterBind::startReceiving(Device& device) {
    for (auto* socket : {&impl_->v4, &impl_->v6}) {
        if (*socket)
            asio::co_spawn(impl_->io, (*socket)->receiveLoop(device), asio::detached);
    }
}

void OuterBind::close() {
    if (impl_->v4)
        impl_->v4->close();
    if (impl_->v6)
        impl_->v6->close();
}

}  // namespace awg
