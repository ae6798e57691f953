// One accepted SOCKS5 client: the handshake under a 10-second deadline, then a CONNECT
// relayed through the tunnel, or UDP over TCP.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "windows-awg/proxy/dialer.h"
#include "windows-awg/proxy/pending_handshakes.h"
#include "windows-awg/proxy/socks5.h"

namespace vamu::awg {

struct RelayLimits {
    std::chrono::steady_clock::duration handshake = std::chrono::seconds(10);
    std::chrono::milliseconds dial{10000};
    std::chrono::steady_clock::duration udpIdle = std::chrono::seconds(180);
};

// `pending`, when given, counts the client until it has authenticated.
asio::awaitable<void> serveClient(asio::ip::tcp::socket client, Dialer& dialer,
                                  const SocksAuthenticator& auth, RelayLimits limits = {},
                                  std::shared_ptr<PendingHandshakes> pending = nullptr);

}  // namespace vamu::awg
