// The outer transport on Windows: one registered-I/O UDP socket per address family. Receive
// and send buffers are registered once; receives complete into a queue whose event the event
// loop waits on, sends into a queue that is reaped whenever a send slot is needed.
//
// Where the system offers UDP segmentation (Windows 10 2004 and later), a run of equal-sized
// datagrams to one destination, the last possibly shorter, leaves as one segmented send that
// the system routes once and cuts up; where it offers receive coalescing, a run of datagrams
// from one sender arrives in one buffer with their size, and is cut up here. Each is probed on
// the socket when it opens; a system without them keeps one datagram per request.
#include <algorithm>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/windows/object_handle.hpp>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "windows-awg/transport/datagram_slot.h"
#include "windows-awg/transport/outer_bind.h"
#include "windows-awg/transport/rio_api_windows.h"

namespace vamu::awg {
namespace {

constexpr ULONG kAddressSize = sizeof(SOCKADDR_INET);
constexpr int kUdpSegmentLevel = IPPROTO_UDP;
// Send completions reaped at a time; each direction holds four such batches in flight.
constexpr ULONG kBatch = 64;
constexpr ULONG kReceiveSlots = 4 * kBatch;
constexpr ULONG kSendSlots = 4 * kBatch;
// With segmentation or coalescing, a slot holds this many datagram slots' worth (a run of
// 1,500-byte datagrams is about twice as long at the usual MTU), and a quarter as many slots
// are registered: fewer requests, each carrying more, for twice the pinned memory.
constexpr ULONG kSlotsPerRun = 8;
constexpr ULONG kRunSlots = kBatch;
constexpr ULONG kLargestRun = 65000 / 64 * 64;
// The control data of one request: a segment size, as one DWORD control message.
constexpr ULONG kControlSize =
    rio::kControlBaseSize + static_cast<ULONG>(WSA_CMSG_SPACE(sizeof(DWORD)));
// Marks a send request's context as segmented, beside its slot number.
constexpr ULONG_PTR kSegmentedSend = ULONG_PTR(1) << 31;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(WSAGetLastError(), std::system_category(), what);
}

bool offered(SOCKET socket, int option) {
    DWORD value = 0;
    int length = sizeof value;
    return getsockopt(socket, IPPROTO_UDP, option, reinterpret_cast<char*>(&value), &length) == 0;
}

// One socket with its registered memory: the receive slots, then the send slots, then one
// control slot and one address slot for each.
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

    // Joins the open run when it can take the datagram; otherwise sends that run and opens
    // another. Without segmentation every datagram is a run of one, sent at once.
    void send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
        const auto size = static_cast<ULONG>(datagram.size());
        if (size > slotSize_) {
            return;
        }
        if (run_ && !(run_->to == to && !run_->ended && size <= run_->segment &&
                      run_->used + size <= sendRoom_)) {
            flush();
        }
        if (!run_) {
            if (freeSends_.empty()) {
                reapSends();
            }
            if (freeSends_.empty()) {
                return;
            }
            run_ = Run{freeSends_.back(), to, size};
            freeSends_.pop_back();
        }
        std::memcpy(data(run_->slot) + run_->used, datagram.data(), size);
        run_->used += size;
        ++run_->count;
        run_->ended = size < run_->segment;
        if (!segmenting_) {
            flush();
        }
    }

    // Hands the open run to the system: one datagram, or a segmented send of several.
    void flush() {
        if (!run_) {
            return;
        }
        const Run run = *run_;
        run_.reset();
        std::memset(address(run.slot), 0, kAddressSize);
        std::memcpy(address(run.slot), run.to.data(), run.to.size());
        rio::Buf payload = dataBuf(run.slot, run.used);
        rio::Buf remote = addressBuf(run.slot);
        rio::Buf control = controlBuf(run.slot, kControlSize);
        const bool segmented = run.count > 1;
        if (segmented) {
            writeControl(run.slot, kUdpSegmentLevel, rio::kUdpSendMessageSize, run.segment);
        }
        const ULONG_PTR context = run.slot | (segmented ? kSegmentedSend : 0);
        if (!table_.sendEx(requests_, &payload, 1, nullptr, &remote, segmented ? &control : nullptr,
                           nullptr, 0, reinterpret_cast<PVOID>(context))) {
            freeSends_.push_back(run.slot);
        }
    }

    asio::awaitable<void> receiveLoop(Device& device) {
        std::vector<rio::Result> results(kReceiveSlots);
        std::vector<OuterDatagram> burst;
        for (;;) {
            table_.notify(receiveQueue_);
            co_await event_.async_wait(asio::use_awaitable);
            const ULONG n = table_.dequeueCompletion(receiveQueue_, results.data(), kReceiveSlots);
            if (n == rio::kCorruptCompletionQueue) {
                co_return;
            }
            burst.clear();
            for (ULONG i = 0; i < n; ++i) {
                if (results[i].status != 0) {
                    continue;
                }
                const auto slot = static_cast<ULONG>(results[i].requestContext);
                asio::ip::udp::endpoint from;
                const auto* a = reinterpret_cast<const SOCKADDR_INET*>(address(slot));
                const std::size_t size =
                    a->si_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
                std::memcpy(from.data(), a, size);
                from.resize(size);
                const std::span received(data(slot), results[i].bytesTransferred);
                const std::size_t segment = coalescedSize(slot, received.size());
                for (std::size_t at = 0; at < received.size(); at += segment) {
                    burst.push_back(
                        {received.subspan(at, std::min(segment, received.size() - at)), from});
                }
            }
            device.receiveOuter(burst);
            // A slot takes its next datagram only once the device is done with the burst.
            for (ULONG i = 0; i < n; ++i) {
                postReceive(static_cast<ULONG>(results[i].requestContext));
            }
            // Answers to these datagrams (handshake replies, keepalives) leave together.
            flush();
        }
    }

    void close() {
        asio::error_code ignored;
        event_.close(ignored);
    }

private:
    void open(int family, std::uint16_t port) {
        socket_ = WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | rio::kFlagRegisteredIo);
        if (socket_ == INVALID_SOCKET) {
            fail("socket");
        }
        if (family == AF_INET6) {
            DWORD only = 1;
            setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<char*>(&only),
                       sizeof only);
        }
        SOCKADDR_INET local{};
        local.si_family = static_cast<ADDRESS_FAMILY>(family);
        if (family == AF_INET) {
            local.Ipv4.sin_port = htons(port);
        } else {
            local.Ipv6.sin6_port = htons(port);
        }
        const int localSize = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (bind(socket_, reinterpret_cast<sockaddr*>(&local), localSize) != 0) {
            fail("bind");
        }
        segmenting_ = offered(socket_, rio::kUdpSendMessageSize);
        const ULONG runRoom = std::min(kSlotsPerRun * slotSize_, kLargestRun);
        if (segmenting_) {
            sendSlots_ = kRunSlots;
            sendRoom_ = runRoom;
        }
        DWORD coalesced = runRoom;
        if (setsockopt(socket_, IPPROTO_UDP, rio::kUdpRecvMaxCoalescedSize,
                       reinterpret_cast<const char*>(&coalesced), sizeof coalesced) == 0) {
            coalescing_ = true;
            receiveSlots_ = kRunSlots;
            receiveRoom_ = runRoom;
        }
        GUID id = rio::kMultipleRioId;
        DWORD bytes = 0;
        table_.cbSize = sizeof table_;
        if (WSAIoctl(socket_, rio::kGetMultipleExtensionFunctionPointer, &id, sizeof id, &table_,
                     sizeof table_, &bytes, nullptr, nullptr) != 0) {
            fail("registered I/O unavailable");
        }
        const ULONG slots = receiveSlots_ + sendSlots_;
        memory_.resize(std::size_t(receiveSlots_) * receiveRoom_ +
                       std::size_t(sendSlots_) * sendRoom_ +
                       std::size_t(slots) * (kAddressSize + kControlSize));
        buffer_ = table_.registerBuffer(reinterpret_cast<PCHAR>(memory_.data()),
                                        static_cast<DWORD>(memory_.size()));
        if (buffer_ == rio::kInvalidBufferId) {
            fail("buffer registration");
        }
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event) {
            fail("event");
        }
        event_.assign(event);
        rio::NotificationCompletion notification{};
        notification.type = rio::kEventCompletion;
        notification.event.eventHandle = event;
        notification.event.notifyReset = TRUE;
        receiveQueue_ = table_.createCompletionQueue(receiveSlots_, &notification);
        sendQueue_ = table_.createCompletionQueue(sendSlots_, nullptr);
        if (!receiveQueue_ || !sendQueue_) {
            fail("completion queue");
        }
        requests_ = table_.createRequestQueue(socket_, receiveSlots_, 1, sendSlots_, 1,
                                              receiveQueue_, sendQueue_, nullptr);
        if (!requests_) {
            fail("request queue");
        }
        for (ULONG i = 0; i < receiveSlots_; ++i) {
            postReceive(i);
        }
        for (ULONG i = 0; i < sendSlots_; ++i) {
            freeSends_.push_back(receiveSlots_ + i);
        }
    }

    void release() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
        if (receiveQueue_) {
            table_.closeCompletionQueue(receiveQueue_);
        }
        if (sendQueue_) {
            table_.closeCompletionQueue(sendQueue_);
        }
        if (buffer_ != rio::kInvalidBufferId) {
            table_.deregisterBuffer(buffer_);
        }
    }

    // Offsets into the registered memory; slot numbers count receive slots first.
    ULONG dataOffset(ULONG slot) const {
        return slot < receiveSlots_
                   ? slot * receiveRoom_
                   : receiveSlots_ * receiveRoom_ + (slot - receiveSlots_) * sendRoom_;
    }
    // Control slots follow the data, whose slots are multiples of 64 bytes, so that their
    // headers stay aligned; the address slots come last.
    ULONG controlOffset(ULONG slot) const {
        return receiveSlots_ * receiveRoom_ + sendSlots_ * sendRoom_ + slot * kControlSize;
    }
    ULONG addressOffset(ULONG slot) const {
        return controlOffset(receiveSlots_ + sendSlots_) + slot * kAddressSize;
    }
    std::uint8_t* data(ULONG slot) { return memory_.data() + dataOffset(slot); }
    std::uint8_t* address(ULONG slot) { return memory_.data() + addressOffset(slot); }
    rio::Buf dataBuf(ULONG slot, ULONG length) const { return {buffer_, dataOffset(slot), length}; }
    rio::Buf addressBuf(ULONG slot) const { return {buffer_, addressOffset(slot), kAddressSize}; }
    rio::Buf controlBuf(ULONG slot, ULONG length) const {
        return {buffer_, controlOffset(slot), length};
    }

    // One control message carrying a DWORD, as a segmented send takes its segment size.
    void writeControl(ULONG slot, int level, int type, DWORD value) {
        std::uint8_t* base = memory_.data() + controlOffset(slot);
        std::memset(base, 0, kControlSize);
        const rio::ControlBuffer header{kControlSize};
        std::memcpy(base, &header, sizeof header);
        auto* message = reinterpret_cast<WSACMSGHDR*>(base + rio::kControlBaseSize);
        message->cmsg_len = WSA_CMSG_LEN(sizeof value);
        message->cmsg_level = level;
        message->cmsg_type = type;
        std::memcpy(WSA_CMSG_DATA(message), &value, sizeof value);
    }

    // The size of each datagram in a receive slot: the coalesced size the system reported,
    // or the whole of what arrived.
    std::size_t coalescedSize(ULONG slot, std::size_t received) {
        if (!coalescing_ || received == 0) {
            return std::max<std::size_t>(received, 1);
        }
        const std::uint8_t* base = memory_.data() + controlOffset(slot);
        rio::ControlBuffer header{};
        std::memcpy(&header, base, sizeof header);
        const ULONG total = std::min(header.totalLength, kControlSize);
        for (ULONG at = rio::kControlBaseSize; at + sizeof(WSACMSGHDR) <= total;) {
            WSACMSGHDR message{};
            std::memcpy(&message, base + at, sizeof message);
            if (message.cmsg_len < sizeof message || at + message.cmsg_len > total) {
                break;
            }
            if (message.cmsg_level == kUdpSegmentLevel &&
                message.cmsg_type == rio::kUdpCoalescedInfo &&
                message.cmsg_len >= WSA_CMSG_LEN(sizeof(DWORD))) {
                DWORD size = 0;
                std::memcpy(&size, base + at + WSA_CMSG_LEN(0), sizeof size);
                if (size > 0) {
                    return size;
                }
            }
            at += static_cast<ULONG>(WSA_CMSGHDR_ALIGN(message.cmsg_len));
        }
        return received;
    }

    void postReceive(ULONG slot) {
        rio::Buf payload = dataBuf(slot, receiveRoom_);
        rio::Buf remote = addressBuf(slot);
        rio::Buf control = controlBuf(slot, kControlSize);
        if (coalescing_) {
            std::memset(memory_.data() + controlOffset(slot), 0, kControlSize);
        }
        table_.receiveEx(requests_, &payload, 1, nullptr, &remote, coalescing_ ? &control : nullptr,
                         nullptr, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(slot)));
    }

    // A segmented send that the system or the path refused turns segmentation off for good:
    // its datagrams are lost, as a burst a congested link drops, and later ones go one by one.
    void reapSends() {
        rio::Result results[kBatch];
        const ULONG n = table_.dequeueCompletion(sendQueue_, results, kBatch);
        if (n == rio::kCorruptCompletionQueue) {
            return;
        }
        for (ULONG i = 0; i < n; ++i) {
            const auto context = static_cast<ULONG_PTR>(results[i].requestContext);
            if ((context & kSegmentedSend) && results[i].status != 0) {
                segmenting_ = false;
            }
            freeSends_.push_back(static_cast<ULONG>(context & ~kSegmentedSend));
        }
    }

    struct Run {
        ULONG slot;
        asio::ip::udp::endpoint to;
        ULONG segment;  // the size of the first datagram, which every other may not exceed
        ULONG used = 0, count = 0;
        bool ended = false;  // a shorter datagram closes the run
    };

    SOCKET socket_ = INVALID_SOCKET;
    rio::FunctionTable table_{};
    std::vector<std::uint8_t> memory_;
    rio::BufferId buffer_ = rio::kInvalidBufferId;
    rio::CompletionQueue receiveQueue_ = nullptr, sendQueue_ = nullptr;
    rio::RequestQueue requests_ = nullptr;
    std::vector<ULONG> freeSends_;
    asio::windows::object_handle event_;
    ULONG slotSize_;
    ULONG receiveSlots_ = kReceiveSlots, sendSlots_ = kSendSlots;
    ULONG receiveRoom_ = slotSize_, sendRoom_ = slotSize_;
    bool segmenting_ = false, coalescing_ = false;
    std::optional<Run> run_;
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
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

OuterBind::~OuterBind() {
    impl_.reset();
    WSACleanup();
}

void OuterBind::open(std::uint16_t listenPort, bool ipv6) {
    impl_->v4.emplace(impl_->io, AF_INET, listenPort, impl_->mtu);
    if (ipv6) {
        impl_->v6.emplace(impl_->io, AF_INET6, listenPort, impl_->mtu);
    }
}

void OuterBind::send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
    auto& socket = to.address().is_v4() ? impl_->v4 : impl_->v6;
    if (socket) {
        socket->send(to, datagram);
    }
}

void OuterBind::flush() {
    for (auto* socket : {&impl_->v4, &impl_->v6}) {
        if (*socket) {
            (*socket)->flush();
        }
    }
}

// Registered I/O sends only from registered memory, so each datagram is copied into a slot.
void OuterBind::sendBurst(std::span<const OutgoingDatagram> burst) {
    Transport::sendBurst(burst);
}

void OuterBind::startReceiving(Device& device) {
    for (auto* socket : {&impl_->v4, &impl_->v6}) {
        if (*socket) {
            asio::co_spawn(impl_->io, (*socket)->receiveLoop(device), asio::detached);
        }
    }
}

void OuterBind::close() {
    if (impl_->v4) {
        impl_->v4->close();
    }
    if (impl_->v6) {
        impl_->v6->close();
    }
}

}  // namespace vamu::awg
