#include "windows-awg/stack/lwip_tcp.h"

#include <lwip/priv/tcp_priv.h>
#include <lwip/tcp.h>

#include <algorithm>
#include <cstring>

#include "windows-awg/stack/window_scale.h"

namespace vamu::awg {
namespace {

// The Debian build of lwIP is compiled for 64 KiB windows, which caps one stream at a window
// per round trip. Receiving, the stack uses a wider window scale than the one it was built
// with (window_scale.h), so the receive window can be opened far beyond that. Sending, the
// buffer is set per connection; lwIP's queue of at most TCP_SND_QUEUELEN segments bounds it
// a little below this.
constexpr tcpwnd_size_t kSendBuffer = 256 * 1024;
// Unread data held for a reader before the window waits for it.
constexpr std::size_t kBufferedAhead = 256 * 1024;
// lwIP acknowledges every second segment. Within a burst from the tunnel one acknowledgement
// at its end covers all of it, up to this many segments, so the tunnel, the server and both
// stacks handle a fraction of the acknowledgements (as a receiver with coalescing hardware
// would send them).
constexpr unsigned kSegmentsPerAcknowledgement = 16;
constexpr tcpwnd_size_t kReceiveWindow = 512 * 1024;
static_assert(kReceiveWindow <= tcpwnd_size_t(0xffff) << kReceiveWindowScale);

void openReceiveWindow(tcp_pcb* pcb, std::size_t taken) {
    pcb->rcv_wnd =
        static_cast<tcpwnd_size_t>(std::min<std::size_t>(pcb->rcv_wnd + taken, kReceiveWindow));
    if (tcp_update_rcv_ann_wnd(pcb) >= TCP_WND_UPDATE_THRESHOLD) {
        tcp_ack_now(pcb);
        tcp_output(pcb);
    }
}

ip_addr_t toLwip(const asio::ip::address& a) {
    ip_addr_t out{};
    if (a.is_v4()) {
        IP_ADDR4(&out, 0, 0, 0, 0);
        ip_2_ip4(&out)->addr = lwip_htonl(a.to_v4().to_uint());
    } else {
        const auto b = a.to_v6().to_bytes();
        IP_SET_TYPE(&out, IPADDR_TYPE_V6);
        std::memcpy(ip_2_ip6(&out)->addr, b.data(), 16);
        ip6_addr_clear_zone(ip_2_ip6(&out));
    }
    return out;
}

}  // namespace

TcpConnection::TcpConnection(Stack& stack)
    : stack_(stack), readable_(stack.io().get_executor()), writable_(stack.io().get_executor()) {}

TcpConnection::~TcpConnection() {
    lending_ = false;
    close();
}

asio::awaitable<std::shared_ptr<TcpConnection>> TcpConnection::connect(
    Stack& stack, asio::ip::address address, std::uint16_t port,
    std::chrono::steady_clock::time_point deadline) {
    auto c = std::make_shared<TcpConnection>(stack);
    c->pcb_ = tcp_new_ip_type(address.is_v4() ? IPADDR_TYPE_V4 : IPADDR_TYPE_V6);
    if (!c->pcb_) {
        throw StreamError("out of memory");
    }
    tcp_arg(c->pcb_, c.get());
    tcp_recv(c->pcb_, &TcpConnection::onRecv);
    tcp_sent(c->pcb_, &TcpConnection::onSent);
    tcp_err(c->pcb_, &TcpConnection::onError);
    tcp_nagle_disable(c->pcb_);
    const ip_addr_t remote = toLwip(address);
    if (tcp_connect(c->pcb_, &remote, port, &TcpConnection::onConnected) != ERR_OK) {
        throw StreamError("connect refused locally");
    }
    while (!c->connected_ && !c->failed_) {
        if (!co_await c->writable_.waitUntil(deadline)) {
            throw StreamError("connect timed out");
        }
    }
    if (c->failed_) {
        throw StreamError("connect failed");
    }
    co_return c;
}

signed char TcpConnection::onConnected(void* arg, tcp_pcb*, signed char) {
    auto* self = static_cast<TcpConnection*>(arg);
    self->connected_ = true;
    // The peer accepted window scaling, and our SYN told it the wider scale.
    if (self->pcb_->flags & TF_WND_SCALE) {
        self->pcb_->rcv_scale = kReceiveWindowScale;
        openReceiveWindow(self->pcb_, kReceiveWindow);
    }
    self->pcb_->snd_buf = kSendBuffer;
    // lwIP begins with slow start's threshold at the most it could have in flight, its
    // built-in send buffer. The threshold follows the larger buffer: left at 64 KiB, the data
    // in flight would grow from there by one segment per round trip: 133 round trips to fill
    // the buffer, six and a half seconds on a path of 50 ms.
    self->pcb_->ssthresh = kSendBuffer;
    self->writable_.notify();
    return ERR_OK;
}

signed char TcpConnection::onRecv(void* arg, tcp_pcb* pcb, pbuf* p, signed char) {
    auto* self = static_cast<TcpConnection*>(arg);
    if (!p) {
        self->eof_ = true;
    } else {
        // The segment is kept as it is and written to the client from the stack's buffer.
        const std::size_t length = p->tot_len;
        self->received_.push_back(p);
        self->unread_ += length;
        // The window reopens at once while the unread data stays small, so the reader's
        // turn on the event loop is not part of the round trip; beyond that it waits for
        // the reader, which keeps a slow client from making the helper buffer without end.
        if (self->unread_ <= kBufferedAhead) {
            openReceiveWindow(pcb, length);
        } else {
            self->owedWindow_ += length;
        }
        if ((pcb->flags & TF_ACK_NOW) &&
            ++self->segmentsUnacknowledged_ < kSegmentsPerAcknowledgement) {
            pcb->flags = static_cast<tcpflags_t>((pcb->flags & ~TF_ACK_NOW) | TF_ACK_DELAY);
            self->stack_.acknowledgeAtEndOfBurst(self);
        } else if (pcb->flags & TF_ACK_NOW) {
            self->segmentsUnacknowledged_ = 0;
        }
    }
    self->readable_.notify();
    return ERR_OK;
}

signed char TcpConnection::onSent(void* arg, tcp_pcb*, unsigned short) {
    auto* self = static_cast<TcpConnection*>(arg);
    if (self->recovering_) {
        self->continueLossRecovery();
    }
    self->writable_.notify();
    return ERR_OK;
}

// lwIP's fast retransmit repairs one lost segment per loss: the acknowledgement of the
// resent segment ends the recovery, and another hole in the same window waits for three
// more duplicate acknowledgements, or for the retransmission timer, which lwIP runs in steps
// of half a second. A burst dropped at a full socket leaves many holes, and a large send
// buffer then stalls for whole seconds. So, as in NewReno, an acknowledgement that covers
// the resent segment but not everything sent before the loss shows where the next hole
// starts: that segment is resent at once, and the recovery goes on.
bool TcpConnection::noteLossRecovery() {
    if (!pcb_ || !pcb_->unacked) {
        watchedForLoss_ = false;
        return false;
    }
    if (!recovering_ && (pcb_->flags & TF_INFR)) {
        recovering_ = true;
        recoveryEnd_ = pcb_->snd_nxt;
    }
    return true;
}

void TcpConnection::continueLossRecovery() {
    // A retransmission timeout has resent everything itself.
    if (pcb_->unacked && TCP_SEQ_LT(pcb_->lastack, recoveryEnd_) && !(pcb_->flags & TF_RTO)) {
        // lwIP sends the segment once it has handled this acknowledgement. Still recovering:
        // duplicates of this acknowledgement must not halve the window a second time.
        if (tcp_rexmit(pcb_) == ERR_OK) {
            pcb_->flags = static_cast<tcpflags_t>(pcb_->flags | TF_INFR);
        }
        return;
    }
    recovering_ = false;
}

void TcpConnection::onError(void* arg, signed char) {
    // lwIP has already freed the pcb.
    auto* self = static_cast<TcpConnection*>(arg);
    self->pcb_ = nullptr;
    self->failed_ = true;
    self->readable_.notify();
    self->writable_.notify();
}

asio::awaitable<std::span<const asio::const_buffer>> TcpConnection::readable() {
    while (unread_ == 0 && !eof_ && !failed_) {
        co_await readable_.wait();
    }
    lent_.clear();
    if (closed_) {
        throw StreamError("connection closed");
    }
    if (unread_ == 0) {
        if (failed_) {
            throw StreamError("connection failed");
        }
        co_return lent_;
    }
    // Enough pieces for one system call to carry a good part of the window.
    constexpr std::size_t kMostPieces = 64;
    std::size_t skip = headOffset_;
    for (pbuf* segment : received_) {
        for (pbuf* q = segment; q && lent_.size() < kMostPieces; q = q->next) {
            if (skip >= q->len) {
                skip -= q->len;
                continue;
            }
            lent_.emplace_back(static_cast<const std::uint8_t*>(q->payload) + skip, q->len - skip);
            skip = 0;
        }
        if (lent_.size() == kMostPieces) {
            break;
        }
    }
    lending_ = true;
    co_return lent_;
}

void TcpConnection::consume(std::size_t n) {
    lending_ = false;
    n = std::min(n, unread_);
    unread_ -= n;
    headOffset_ += n;
    while (!received_.empty() && headOffset_ >= received_.front()->tot_len) {
        headOffset_ -= received_.front()->tot_len;
        pbuf_free(received_.front());
        received_.pop_front();
    }
    if (pcb_ && owedWindow_ > 0 && unread_ <= kBufferedAhead) {
        openReceiveWindow(pcb_, owedWindow_);
        owedWindow_ = 0;
    }
}

asio::awaitable<void> TcpConnection::writeAll(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        if (failed_ || !pcb_) {
            throw StreamError("connection failed");
        }
        const std::size_t room = std::min<std::size_t>(tcp_sndbuf(pcb_), 0xffff);
        if (room == 0 || tcp_sndqueuelen(pcb_) >= TCP_SND_QUEUELEN) {
            co_await writable_.wait();
            continue;
        }
        const std::size_t n = std::min(room, data.size());
        const err_t err = tcp_write(pcb_, data.data(), static_cast<u16_t>(n), TCP_WRITE_FLAG_COPY);
        if (err == ERR_MEM) {
            tcp_output(pcb_);
            co_await writable_.wait();
            continue;
        }
        if (err != ERR_OK) {
            throw StreamError("write failed");
        }
        data = data.subspan(n);
        if (!watchedForLoss_) {
            watchedForLoss_ = true;
            stack_.watchForLoss(this);
        }
        // Queued segments leave now; waiting for the next ACK would stall an idle pipe.
        tcp_output(pcb_);
    }
}

void TcpConnection::detach() {
    tcp_arg(pcb_, nullptr);
    tcp_recv(pcb_, nullptr);
    tcp_sent(pcb_, nullptr);
    tcp_err(pcb_, nullptr);
}

void TcpConnection::acknowledgeNow() {
    segmentsUnacknowledged_ = 0;
    if (pcb_ && (pcb_->flags & TF_ACK_DELAY)) {
        tcp_ack_now(pcb_);
        tcp_output(pcb_);
    }
}

void TcpConnection::releaseReceived() {
    for (pbuf* segment : received_) {
        pbuf_free(segment);
    }
    received_.clear();
    unread_ = headOffset_ = 0;
}

void TcpConnection::close() {
    stack_.forget(this);
    // Buffers lent to a write in progress are released when it ends or with the connection.
    if (!lending_) {
        releaseReceived();
    }
    closed_ = true;
    if (pcb_) {
        detach();
        if (tcp_close(pcb_) != ERR_OK) {
            tcp_abort(pcb_);
        }
        pcb_ = nullptr;
    }
    failed_ = true;
    readable_.notify();
    writable_.notify();
}

}  // namespace vamu::awg
