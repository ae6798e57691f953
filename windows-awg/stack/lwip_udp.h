// A connected UDP socket of the userspace stack.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "windows-awg/stack/async_signal.h"
#include "windows-awg/stack/lwip_stack.h"
#include "windows-awg/stack/lwip_tcp.h"

struct udp_pcb;
struct pbuf;
struct ip_addr;
typedef struct ip_addr ip_addr_t;

namespace vamu::awg {

class UdpSocket {
public:
    // Throws StreamError when no socket can be made.
    UdpSocket(Stack& stack, const asio::ip::address& address, std::uint16_t port);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Throws StreamError when the stack cannot send it.
    void send(std::span<const std::uint8_t> datagram);
    // The size of the next datagram, cut to the buffer; nullopt at the deadline or on close.
    asio::awaitable<std::optional<std::size_t>> receive(
        std::span<std::uint8_t> buffer, std::chrono::steady_clock::time_point deadline =
                                            std::chrono::steady_clock::time_point::max());
    void close();

private:
    static void onRecv(void* arg, udp_pcb* pcb, pbuf* p, const ip_addr_t* addr,
                       unsigned short port);

    udp_pcb* pcb_ = nullptr;
    Signal readable_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool closed_ = false;
};

}  // namespace vamu::awg
