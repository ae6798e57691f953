// A TCP connection of the userspace stack, read and written from coroutines.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <chrono>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "windows-awg/async_signal.h"
#include "windows-awg/lwip_stack.h"

struct tcp_pcb;
struct pbuf;

namespace awg {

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

    // 0 at the end of the stream; throws StreamError when the connection failed.
    asio::awaitable<std::size_t> readSome(std::span<std::uint8_t> buffer);
    asio::awaitable<void> writeAll(std::span<const std::uint8_t> data);
    void close();

private:
    static signed char onRecv(void* arg, tcp_pcb* pcb, pbuf* p, signed char err);
    static signed char onSent(void* arg, tcp_pcb* pcb, unsigned short len);
    static void onError(void* arg, signed char err);
    static signed char onConnected(void* arg, tcp_pcb* pcb, signed char err);
    void detach();

    Stack& stack_;
    tcp_pcb* pcb_ = nullptr;
    Signal readable_, writable_;
    std::vector<std::uint8_t> received_;
    std::size_t readOffset_ = 0;
    std::size_t owedWindow_ = 0;  // received bytes whose window is opened once they are read
    bool connected_ = false, eof_ = false, failed_ = false;
};

}  // namespace awg
