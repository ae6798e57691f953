// A TCP connection of the userspace stack, read and written from coroutines.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/ip/address.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "windows-awg/stack/async_signal.h"
#include "windows-awg/stack/lwip_stack.h"

struct tcp_pcb;
struct pbuf;

namespace vamu::awg {

class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TcpConnection {
public:
    // Throws StreamError when the connection is refused, fails or the time runs out.
    static asio::awaitable<std::shared_ptr<TcpConnection>> connect(
        Stack& stack, asio::ip::address address, std::uint16_t port,
        std::chrono::steady_clock::time_point deadline);
    explicit TcpConnection(Stack& stack);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // The received bytes not yet consumed, as the stack's own buffers (no copy is made),
    // once there are some; empty at the end of the stream. Throws StreamError when the
    // connection failed. The buffers stay valid until consume() releases them.
    asio::awaitable<std::span<const asio::const_buffer>> readable();
    void consume(std::size_t n);
    // Sends the acknowledgement held back during a burst.
    void acknowledgeNow();
    // After a burst from the tunnel, while data is in flight: notes a fast retransmit the
    // burst has started. False once nothing is in flight.
    bool noteLossRecovery();
    asio::awaitable<void> writeAll(std::span<const std::uint8_t> data);
    void close();

private:
    static signed char onRecv(void* arg, tcp_pcb* pcb, pbuf* p, signed char err);
    static signed char onSent(void* arg, tcp_pcb* pcb, unsigned short len);
    static void onError(void* arg, signed char err);
    static signed char onConnected(void* arg, tcp_pcb* pcb, signed char err);
    void detach();
    void releaseReceived();
    void continueLossRecovery();

    Stack& stack_;
    tcp_pcb* pcb_ = nullptr;
    Signal readable_, writable_;
    std::deque<pbuf*> received_;  // segments in order, each owned until fully consumed
    std::size_t headOffset_ = 0;  // bytes of received_.front() already consumed
    std::size_t unread_ = 0;
    std::size_t owedWindow_ = 0;  // received bytes whose window is opened once they are read
    std::vector<asio::const_buffer> lent_;
    bool lending_ = false;  // a write may still be reading the lent buffers
    unsigned segmentsUnacknowledged_ = 0;
    bool watchedForLoss_ = false, recovering_ = false;
    std::uint32_t recoveryEnd_ = 0;  // what had been sent when the loss showed
    bool connected_ = false, eof_ = false, failed_ = false, closed_ = false;
};

}  // namespace vamu::awg
