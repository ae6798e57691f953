// The userspace TCP/IP stack: lwIP with one interface whose packets go to and come from the
// AmneziaWG device. lwIP runs on the helper's event-loop thread only; its timers are driven
// from there too, so no lwIP thread or lock is involved.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

struct netif;

namespace vamu::awg {

class TcpConnection;

class StackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Stack {
public:
    using Output = std::function<void(std::span<const std::uint8_t>)>;

    // Throws StackError when the addresses, DNS server or MTU cannot be used.
    Stack(asio::io_context& io, const std::vector<asio::ip::address>& addresses, std::size_t mtu,
          const asio::ip::address& dnsServer);
    ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    void setOutput(Output output) { output_ = std::move(output); }
    // An inner packet from the tunnel. Packets come in bursts; whoever feeds them calls
    // endOfBurst() after the last one of each, which sends the acknowledgements the burst
    // has left owing and lets the sending connections see the losses it revealed.
    void input(std::span<const std::uint8_t> packet);
    void endOfBurst();
    // For a connection that holds back its acknowledgement until the burst is over.
    void acknowledgeAtEndOfBurst(TcpConnection* connection);
    // For a connection with data in flight, which learns of losses at the end of each burst.
    void watchForLoss(TcpConnection* connection) { sending_.push_back(connection); }
    void forget(TcpConnection* connection);
    // Runs lwIP's timers until the io_context stops.
    void startTimers();

    // Loopback and the interface's own addresses. lwIP hands packets for them to a thread of
    // its own (netif_loop_output), which this helper does not run, and aborts. Nothing here
    // needs to talk to itself: such destinations are refused, and packets from the tunnel
    // that claim such a source are dropped before anything answers them.
    bool isLocal(const asio::ip::address& address) const;

    asio::io_context& io() { return io_; }
    const asio::ip::address& dnsServer() const { return dns_; }
    bool hasIPv4() const { return hasV4_; }
    bool hasIPv6() const { return hasV6_; }
    void emit(std::span<const std::uint8_t> packet) {
        if (output_) {
            output_(packet);
        }
    }

private:
    asio::io_context& io_;
    asio::ip::address dns_;
    bool hasV4_ = false, hasV6_ = false;
    Output output_;
    struct netif* netif_;
    std::vector<TcpConnection*> owingAcks_;
    std::vector<TcpConnection*> sending_;
};

}  // namespace vamu::awg
