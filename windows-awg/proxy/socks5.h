// The SOCKS5 handshake (RFC 1928) with user-name and password authentication (RFC 1929),
// for one account.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <optional>
#include <string>

namespace vamu::awg {

struct SocksRequest {
    std::string host;  // an address in text form or a domain name
    bool isDomain = false;
    std::uint16_t port = 0;
};

class SocksAuthenticator {
public:
    SocksAuthenticator(std::string user, std::string password);
    ~SocksAuthenticator();
    // Constant time in the contents, so the password cannot be guessed byte by byte.
    bool accepts(const std::string& user, const std::string& password) const;

private:
    std::array<std::uint8_t, 32> digest_{};
};

// Runs the handshake. Returns the CONNECT request after the success reply has been sent;
// nullopt when the connection is to be closed (refused, failed, UDP ASSOCIATE answered).
asio::awaitable<std::optional<SocksRequest>> socksHandshake(asio::ip::tcp::socket& socket,
                                                            const SocksAuthenticator& auth);

}  // namespace vamu::awg
