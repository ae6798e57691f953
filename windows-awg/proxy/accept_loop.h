// The listener's side of the helper: accepting for as long as the tunnel is wanted, whatever any
// local program does to the listener.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>

#include "windows-awg/proxy/dialer.h"
#include "windows-awg/proxy/relay.h"
#include "windows-awg/proxy/socks5.h"

namespace vamu::awg {

struct AcceptLimits {
    std::size_t pendingHandshakes = 1024;
    // After the system ran out of descriptors or memory for a new connection.
    std::chrono::milliseconds backOff{50};
};

// Raises the soft limit of open descriptors to the hard limit (where the system has one) and
// answers the cap of waiting handshakes that fits into it.
AcceptLimits acceptLimitsForThisProcess();

// Accepts and serves connections until the listener fails for good: running out of descriptors
// or memory, or a connection aborted before it was taken, only pauses it.
asio::awaitable<void> acceptLoop(asio::ip::tcp::acceptor& acceptor, Dialer& dialer,
                                 const SocksAuthenticator& auth, AcceptLimits limits);

}  // namespace vamu::awg
