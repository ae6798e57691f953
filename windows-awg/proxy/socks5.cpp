/*
 * Takes a proxy client from its first byte to an accepted CONNECT request, in a fixed order:
 * version, method choice, password check, request, reply. socksHandshake runs these steps and asks
 * the authenticator, which keeps a digest in place of the account's name and password. Reads ask
 * for exact byte counts, so what the client sends after its request stays in the socket for the
 * caller. A refusal gives nullopt, while a failed read or write, or a stream that ends early,
 * throws asio's system_error through to the caller.
 */
#include "windows-awg/proxy/socks5.h"

#include <sodium.h>

#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "windows-awg/device/crypto.h"

namespace vamu::awg {
namespace {

using asio::use_awaitable;

constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kMethodPassword = 2;
constexpr std::uint8_t kNoAcceptableMethod = 0xff;
constexpr std::uint8_t kCommandConnect = 1;
constexpr std::uint8_t kCommandUdpAssociate = 3;
constexpr std::uint8_t kReplySucceeded = 0;
constexpr std::uint8_t kReplyCommandNotSupported = 7;
constexpr std::uint8_t kReplyAddressNotSupported = 8;

std::array<std::uint8_t, 32> credentialDigest(const std::string& user,
                                              const std::string& password) {
    // The two lengths go in ahead of the text, so moving a character between name and password
    // changes the input: "ab" with "c" hashes the bytes 02 01 61 62 63, "a" with "bc" hashes 01 02
    // 61 62 63.
    std::array<std::uint8_t, 32> out{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, out.size());
    const std::uint8_t lengths[2] = {static_cast<std::uint8_t>(user.size()),
                                     static_cast<std::uint8_t>(password.size() & 0xff)};
    crypto_generichash_update(&state, lengths, sizeof lengths);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(user.data()),
                              user.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()),
                              password.size());
    crypto_generichash_final(&state, out.data(), out.size());
    return out;
}

asio::awaitable<std::uint8_t> readByte(asio::ip::tcp::socket& s) {
    std::uint8_t b = 0;
    co_await asio::async_read(s, asio::buffer(&b, 1), use_awaitable);
    co_return b;
}

// async_read throws unless all length bytes arrive, so a returned string is complete; a length of
// 0 gives an empty string without touching the socket.
asio::awaitable<std::string> readString(asio::ip::tcp::socket& s, std::size_t length) {
    std::string out(length, '\0');
    if (length > 0) {
        co_await asio::async_read(s, asio::buffer(out), use_awaitable);
    }
    co_return out;
}

// A reply naming the listener's own address as the bound address.
asio::awaitable<void> reply(asio::ip::tcp::socket& s, std::uint8_t code) {
    std::vector<std::uint8_t> r = {kVersion, code, 0};
    const auto local = s.local_endpoint();
    if (local.address().is_v4()) {
        r.push_back(1);
        const auto b = local.address().to_v4().to_bytes();
        r.insert(r.end(), b.begin(), b.end());
    } else {
        r.push_back(4);
        const auto b = local.address().to_v6().to_bytes();
        r.insert(r.end(), b.begin(), b.end());
    }
    // High byte first: 1080 is 0x0438, sent as 04 38.
    r.push_back(static_cast<std::uint8_t>(local.port() >> 8));
    r.push_back(static_cast<std::uint8_t>(local.port()));
    co_await asio::async_write(s, asio::buffer(r), use_awaitable);
}

}  // namespace

SocksAuthenticator::SocksAuthenticator(std::string user, std::string password)
    : digest_(credentialDigest(user, password)) {
    // Wipes the constructor's own copy, which credentialDigest has read by now; a string the
    // caller still holds is not touched.
    sodium_memzero(password.data(), password.size());
}

SocksAuthenticator::~SocksAuthenticator() {
    sodium_memzero(digest_.data(), digest_.size());
}

// Both sides are 32-byte digests, so the comparison takes the same time for a password of any
// length.
bool SocksAuthenticator::accepts(const std::string& user, const std::string& password) const {
    const auto offered = credentialDigest(user, password);
    return sodium_memcmp(offered.data(), digest_.data(), digest_.size()) == 0;
}

asio::awaitable<std::optional<SocksRequest>> socksHandshake(asio::ip::tcp::socket& s,
                                                            const SocksAuthenticator& auth) {
    const std::uint8_t version = co_await readByte(s);
    if (version == 4) {
        // SOCKS4 has no passwords, and the one account has one: "request rejected".
        const std::uint8_t rejected[8] = {0, 0x5b, 0, 0, 0, 0, 0, 0};
        co_await asio::async_write(s, asio::buffer(rejected), use_awaitable);
        co_return std::nullopt;
    }
    if (version != kVersion) {
        co_return std::nullopt;
    }
    const std::string methods = co_await readString(s, co_await readByte(s));
    // Method 2 must be on the client's list, since no other is ever chosen. An empty list fails
    // here too and gets the 0xff answer.
    if (methods.find(static_cast<char>(kMethodPassword)) == std::string::npos) {
        const std::uint8_t none[2] = {kVersion, kNoAcceptableMethod};
        co_await asio::async_write(s, asio::buffer(none), use_awaitable);
        co_return std::nullopt;
    }
    const std::uint8_t chosen[2] = {kVersion, kMethodPassword};
    co_await asio::async_write(s, asio::buffer(chosen), use_awaitable);

    const std::uint8_t authVersion = co_await readByte(s);
    const std::string user = co_await readString(s, co_await readByte(s));
    std::string password = co_await readString(s, co_await readByte(s));
    // The version is judged only after both strings are read, so a wrong one gets the same failure
    // status as a wrong password.
    const bool ok = authVersion == 1 && auth.accepts(user, password);
    // Wiped before the write, where the coroutine may be suspended, and on success and failure
    // alike.
    sodium_memzero(password.data(), password.size());
    const std::uint8_t status[2] = {1, static_cast<std::uint8_t>(ok ? 0 : 1)};
    co_await asio::async_write(s, asio::buffer(status), use_awaitable);
    if (!ok) {
        co_return std::nullopt;
    }

    std::uint8_t head[4];
    co_await asio::async_read(s, asio::buffer(head), use_awaitable);
    if (head[0] != kVersion) {
        co_return std::nullopt;
    }
    SocksRequest request;
    if (head[3] == 1) {
        asio::ip::address_v4::bytes_type b;
        co_await asio::async_read(s, asio::buffer(b), use_awaitable);
        request.host = asio::ip::address_v4(b).to_string();
    } else if (head[3] == 4) {
        asio::ip::address_v6::bytes_type b;
        co_await asio::async_read(s, asio::buffer(b), use_awaitable);
        request.host = asio::ip::address_v6(b).to_string();
    } else if (head[3] == 3) {
        request.host = co_await readString(s, co_await readByte(s));
        request.isDomain = true;
    } else {
        // An unknown address type has no known length, so the port behind it cannot be found and
        // the rest of the request stays unread.
        co_await reply(s, kReplyAddressNotSupported);
        co_return std::nullopt;
    }
    std::uint8_t port[2];
    co_await asio::async_read(s, asio::buffer(port), use_awaitable);
    // Network order: 01 bb gives 1 * 256 + 187 = 443.
    request.port = static_cast<std::uint16_t>((port[0] << 8) | port[1]);

    if (head[1] == kCommandConnect) {
        // Success is reported before anything has been dialled here, so a later failure to reach
        // the host can no longer be told by a reply code.
        co_await reply(s, kReplySucceeded);
        co_return request;
    }
    // UDP ASSOCIATE is answered, and then the relay and the connection close at once.
    co_await reply(s,
                   head[1] == kCommandUdpAssociate ? kReplySucceeded : kReplyCommandNotSupported);
    co_return std::nullopt;
}

}  // namespace vamu::awg
