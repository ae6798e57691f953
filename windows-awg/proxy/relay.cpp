/*
 * Takes one client from the SOCKS5 handshake to the closing of its socket. The request leads
 * either to the datagram relay or to a dialled TCP connection, for which two coroutines copy one
 * direction each. Errors travel as exceptions that end the coroutine they reach, and closing a
 * socket is how a timeout or a finished direction stops the other work.
 */
#include "windows-awg/proxy/relay.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

#include "windows-awg/proxy/udp_over_tcp.h"
#include "windows-awg/proxy/watchdog.h"

namespace vamu::awg {
namespace {

using Socket = asio::ip::tcp::socket;
// The client's bytes on their way into the stack: large enough for few system calls per
// window, small enough for many idle connections.
constexpr std::size_t kCopyBuffer = 16384;

// Does not throw, even on a socket that is already closed, so the watchdog and the final clean-up
// may both call it.
void closeQuietly(Socket& s) {
    asio::error_code ignored;
    s.close(ignored);
}

asio::awaitable<void> clientToRemote(std::shared_ptr<Socket> client,
                                     std::shared_ptr<TcpConnection> remote) {
    std::vector<std::uint8_t> buffer(kCopyBuffer);
    try {
        for (;;) {
            const std::size_t n =
                co_await client->async_read_some(asio::buffer(buffer), asio::use_awaitable);
            // The next read waits for this write, so one buffer is enough and a slow remote slows
            // the client down.
            co_await remote->writeAll(std::span<const std::uint8_t>(buffer.data(), n));
        }
    } catch (const std::exception&) {
    }
    remote->close();
}

// No half-close: whichever direction ends first ends both.
asio::awaitable<void> relayConnect(std::shared_ptr<Socket> client,
                                   std::shared_ptr<TcpConnection> remote) {
    // The shared pointers are passed by value, so this coroutine keeps both ends alive after
    // relayConnect returns.
    asio::co_spawn(client->get_executor(), clientToRemote(client, remote), asio::detached);
    try {
        for (;;) {
            // Straight from the stack's segments to the client, as much as one call takes.
            const std::span<const asio::const_buffer> pieces = co_await remote->readable();
            if (pieces.empty()) {
                break;
            }
            const std::size_t n = co_await client->async_write_some(pieces, asio::use_awaitable);
            // Releases just what was written: if 3000 of 5000 bytes went out, the other 2000 stay
            // for the next round.
            remote->consume(n);
        }
    } catch (const std::exception&) {
    }
    remote->close();
}

}  // namespace

asio::awaitable<void> serveClient(Socket socket, Dialer& dialer, const SocksAuthenticator& auth,
                                  RelayLimits limits, std::shared_ptr<PendingHandshakes> pending) {
    auto client = std::make_shared<Socket>(std::move(socket));
    Watchdog deadline(client->get_executor());
    // Stays armed through the header read or the dial, so a slow handshake leaves less time for
    // them.
    deadline.arm(limits.handshake, [client] { closeQuietly(*client); });
    const std::uint64_t ticket = pending ? pending->admit(client) : 0;
    const auto settle = [&] {
        if (pending) {
            pending->settle(ticket);
        }
    };
    try {
        client->set_option(asio::ip::tcp::no_delay(true));
        const auto request = co_await socksHandshake(*client, auth);
        // Gives up the waiting place before dialling. The call at the end covers a handshake that
        // threw; settling twice does no harm.
        settle();
        if (request && request->isDomain && request->host == kUdpOverTcpHost) {
            UdpOverTcpHeader header = co_await readUdpOverTcpHeader(*client);
            deadline.disarm();
            co_await packets(dialer, client, std::move(header), limits.udpIdle);
        } else if (request) {
            auto remote =
                co_await dialer.dialTcp(destinationText(request->host, request->port), limits.dial);
            deadline.disarm();
            co_await relayConnect(client, remote);
        }
    } catch (const std::exception&) {
        // Per-connection failures end only this connection and are reported nowhere.
    }
    settle();
    deadline.disarm();
    closeQuietly(*client);
}

}  // namespace vamu::awg
