/*
 * Turns key=value text into DeviceSettings, or throws SettingsError at the first thing it refuses.
 * parseSettings splits the lines and starts in the device section; a public_key line opens a peer,
 * and from then on the other keys go to the peer opened last. Numbers outside their range are
 * refused as they are read, while rules that span several keys wait for checkConsistency at the
 * end, because keys may come in any order within their section. The prefix match of AllowedIp and
 * the wiping of keys in DeviceSettings live here too.
 */
#include "windows-awg/settings.h"

#include <charconv>
#include <string>

namespace vamu::awg {
namespace {

// The largest outer datagram the obfuscation may produce stays within a 1280-byte path.
constexpr unsigned kMaxJunkSize = 1280;
constexpr unsigned kInitiationSize = 148;
constexpr unsigned kResponseSize = 92;
constexpr unsigned kCookieSize = 64;
constexpr unsigned kMinDataMessage = 32;
// The padding limits are this minus the size of the message, so s1 may reach 1132, s2 1188, s3
// 1216 and s4 1248.
constexpr unsigned kMaxPadding = 1280;

// Does not return, so callers may dereference an optional straight after the check that ends here.
[[noreturn]] void fail(const std::string& what) {
    throw SettingsError(what);
}

// Parses the whole string as decimal: the end pointer must reach the last character, so "12a", "
// 12" and "-1" give nullopt, as does a value too large for 64 bits. Zero is a valid result, so
// callers test the optional and not the number.
std::optional<std::uint64_t> number(std::string_view v, std::uint64_t max) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n > max) {
        return std::nullopt;
    }
    return n;
}

std::optional<Key> hexKey(std::string_view v) {
    if (v.size() != 64) {
        return std::nullopt;
    }
    Key k{};
    for (std::size_t i = 0; i < 32; ++i) {
        const auto byte = std::from_chars(v.data() + 2 * i, v.data() + 2 * i + 2, k[i], 16);
        // from_chars stops quietly at the first character that is no digit, so "1g" would pass as
        // 1 without the pointer test.
        if (byte.ec != std::errc() || byte.ptr != v.data() + 2 * i + 2) {
            return std::nullopt;
        }
    }
    return k;
}

std::optional<bool> boolean(std::string_view v) {
    if (v == "true" || v == "1") {
        return true;
    }
    if (v == "false" || v == "0") {
        return false;
    }
    return std::nullopt;
}

HeaderRange headerRange(std::string_view key, std::string_view v) {
    const auto dash = v.find('-');
    // With no dash, substr takes the whole text, so a lone "7" gives the range 7 to 7, and "5-9"
    // gives 5 to 9. "5-" and "9-5" are refused.
    const auto low = number(v.substr(0, dash), 0xffffffffu);
    const auto high =
        dash == std::string_view::npos ? low : number(v.substr(dash + 1), 0xffffffffu);
    if (!low || !high || *low > *high) {
        fail("header " + std::string(key) + " must be a 32-bit value or a range low-high");
    }
    return {static_cast<std::uint32_t>(*low), static_cast<std::uint32_t>(*high)};
}

std::chrono::seconds seconds(std::string_view key, std::string_view v) {
    // A day bounds every timer: longer values only mean the behaviour never happens.
    const auto n = number(v, 86400);
    if (!n) {
        fail(std::string(key) + ": time must be 0 to 86400 seconds");
    }
    return std::chrono::seconds(*n);
}

asio::ip::udp::endpoint endpoint(std::string_view v) {
    // The last colon splits off the port because an IPv6 host has colons of its own: "[::1]:51820"
    // gives port 51820 and, once the brackets are gone, host "::1". With no colon the host is left
    // empty and the port unset, which the check below refuses. Host names fail there too, as
    // make_address accepts just literal addresses.
    const auto colon = v.rfind(':');
    std::string_view host = v.substr(0, colon == std::string_view::npos ? 0 : colon);
    const auto port =
        colon == std::string_view::npos ? std::nullopt : number(v.substr(colon + 1), 65535);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    asio::error_code ec;
    const auto address = asio::ip::make_address(std::string(host), ec);
    if (ec || !port || *port == 0) {
        fail("endpoint must be address:port");
    }
    return {address, static_cast<std::uint16_t>(*port)};
}

AllowedIp allowedIp(std::string_view v) {
    const auto slash = v.find('/');
    asio::error_code ec;
    AllowedIp ip;
    ip.address = asio::ip::make_address(std::string(v.substr(0, slash)), ec);
    // The family bounds the prefix: /33 is refused for IPv4 but valid for IPv6. Without a slash
    // the entry covers a single address, as /32 or /128. Host bits stay as given, since contains
    // masks both sides.
    const unsigned bits = ip.address.is_v6() ? 128 : 32;
    const auto prefix = slash == std::string_view::npos ? std::optional<std::uint64_t>(bits)
                                                        : number(v.substr(slash + 1), bits);
    if (ec || !prefix) {
        fail("invalid allowed_ip " + std::string(v));
    }
    ip.prefix = static_cast<unsigned>(*prefix);
    return ip;
}

// Handles one line of the device section. The value is checked on its own and, where it is kept,
// written straight into s, so a repeated key overwrites the earlier value. Limits that depend on a
// second key are left to checkConsistency.
void applyDeviceKey(DeviceSettings& s, std::string_view key, std::string_view v) {
    ObfuscationSettings& o = s.obfuscation;
    if (key == "private_key") {
        s.privateKey = hexKey(v);
        if (!s.privateKey) {
            fail("private key must be 64 hexadecimal digits");
        }
    } else if (key == "listen_port") {
        const auto n = number(v, 65535);
        if (!n) {
            fail("invalid listen_port");
        }
        s.listenPort = static_cast<std::uint16_t>(*n);
    } else if (key == "fwmark" || key == "replace_peers") {
        // Meaningful only for kernel devices and for updates of a running configuration;
        // a fresh device has no peers to replace and marks no packets.
        if (!number(v, 0xffffffffu) && v != "true" && v != "false") {
            fail("invalid " + std::string(key));
        }
    } else if (key == "jc") {
        const auto n = number(v, 128);
        if (!n) {
            fail("junk packet count jc must be 0 to 128");
        }
        o.junkCount = static_cast<unsigned>(*n);
    } else if (key == "jmin" || key == "jmax") {
        // A jmin above jmax is not refused yet, as the other of the two may still follow.
        const auto n = number(v, kMaxJunkSize);
        if (!n) {
            fail("junk packet size " + std::string(key) + " must be 0 to 1280");
        }
        (key == "jmin" ? o.junkMin : o.junkMax) = static_cast<unsigned>(*n);
    } else if (key == "s1" || key == "s2") {
        const unsigned limit = kMaxPadding - (key == "s1" ? kInitiationSize : kResponseSize);
        const auto n = number(v, limit);
        if (!n) {
            fail(std::string(key) + " must be 0 to " + std::to_string(limit));
        }
        o.padding[key == "s1" ? 0 : 1] = static_cast<unsigned>(*n);
    } else if (key == "s3" || key == "s4") {
        const unsigned limit = kMaxPadding - (key == "s3" ? kCookieSize : kMinDataMessage);
        const auto n = number(v, limit);
        if (!n) {
            fail("padding " + std::string(key) + " must be 0 to " + std::to_string(limit));
        }
        o.padding[key == "s3" ? 2 : 3] = static_cast<unsigned>(*n);
    } else if (key.size() == 2 && key[0] == 'h' && key[1] >= '1' && key[1] <= '4') {
        const HeaderRange r = headerRange(key, v);
        // h1 maps to index 0, and the standard type is the index plus one: h3=0 becomes the range
        // 3 to 3.
        const std::size_t i = static_cast<std::size_t>(key[1] - '1');
        // Zero keeps the standard message type, as an absent key does.
        o.headers[i] = (r.low == 0 && r.high == 0)
                           ? HeaderRange{std::uint32_t(i + 1), std::uint32_t(i + 1)}
                           : r;
    } else if (key.size() == 2 && key[0] == 'i' && key[1] >= '1' && key[1] <= '5') {
        o.signatures[static_cast<std::size_t>(key[1] - '1')] = parseTagPacket(key, v);
    } else if (key == "content_padding_addition") {
        const auto n = number(v, 1024);
        if (!n) {
            fail("content padding addition must be 0 to 1024");
        }
        o.contentPaddingAddition = static_cast<unsigned>(*n);
    } else if (key == "random_trailers") {
        const auto b = boolean(v);
        if (!b) {
            fail("random trailers must be true or false");
        }
        o.randomTrailers = *b;
    } else if (key == "disable_cookies") {
        const auto b = boolean(v);
        if (!b) {
            fail("disable cookies must be true or false");
        }
        s.disableCookies = *b;
    } else if (key == "header_protection_key") {
        o.headerProtectionKey = hexKey(v);
        if (!o.headerProtectionKey) {
            fail("header protection key must be 64 hexadecimal digits");
        }
        if (*o.headerProtectionKey == Key{}) {
            o.headerProtectionKey.reset();
        }
    } else if (key == "rekey_after_time" || key == "rekey_timeout" || key == "reject_after_time" ||
               key == "keepalive_timeout") {
        const auto t = seconds(key, v);
        // A fresh TimerSettings supplies the standard values, so that 0 selects them whatever an
        // earlier line stored: rekey_timeout=0 gives 5 seconds.
        TimerSettings defaults;
        TimerSettings& timers = s.timers;
        // slot refers to the field itself, so the assignment below changes s. This chain and the
        // next must name the same field for each key, or a zero would store another timer's
        // standard value. The last branch stands for keepalive_timeout, the one key left by the
        // condition above.
        auto& slot = key == "rekey_after_time"    ? timers.rekeyAfterTime
                     : key == "rekey_timeout"     ? timers.rekeyTimeout
                     : key == "reject_after_time" ? timers.rejectAfterTime
                                                  : timers.keepaliveTimeout;
        const auto& standard = key == "rekey_after_time"    ? defaults.rekeyAfterTime
                               : key == "rekey_timeout"     ? defaults.rekeyTimeout
                               : key == "reject_after_time" ? defaults.rejectAfterTime
                                                            : defaults.keepaliveTimeout;
        slot = t.count() == 0 ? standard : t;
    } else if (key == "max_handshake_attempts") {
        const auto n = number(v, 1000);
        if (!n) {
            fail("max handshake attempts must be 0 to 1000");
        }
        // 0 picks the standard 18 attempts; it means neither endless retries nor none.
        s.timers.maxHandshakeAttempts =
            *n == 0 ? TimerSettings().maxHandshakeAttempts : static_cast<unsigned>(*n);
    } else {
        fail("unknown key " + std::string(key));
    }
}

// p is the peer opened last. allowed_ip adds an entry each time it appears, while a repeated
// endpoint, preshared_key or interval replaces the earlier value. Device keys are unknown here, so
// they have to come before the first public_key.
void applyPeerKey(PeerSettings& p, std::string_view key, std::string_view v) {
    if (key == "preshared_key") {
        const auto k = hexKey(v);
        if (!k) {
            fail("invalid preshared_key");
        }
        p.presharedKey = *k;
    } else if (key == "endpoint") {
        p.endpoint = endpoint(v);
    } else if (key == "allowed_ip") {
        p.allowedIps.push_back(allowedIp(v));
    } else if (key == "persistent_keepalive_interval") {
        const auto n = number(v, 65535);
        if (!n) {
            fail("invalid persistent_keepalive_interval");
        }
        p.persistentKeepalive = static_cast<unsigned>(*n);
    } else if (key == "replace_allowed_ips" || key == "update_only" || key == "remove") {
        // A fresh device holds nothing these could replace, update or remove.
        if (v != "true" && v != "false") {
            fail("invalid " + std::string(key));
        }
    } else if (key == "protocol_version") {
        if (v != "1") {
            fail("invalid protocol_version");
        }
    } else {
        fail("unknown peer key " + std::string(key));
    }
}

// Runs once after the last line, with defaults standing in for absent keys, so a key given alone
// is checked against the defaults of the others.
void checkConsistency(const DeviceSettings& s) {
    const ObfuscationSettings& o = s.obfuscation;
    if (o.junkMin > o.junkMax) {
        fail("junk packet size jmin above jmax");
    }
    // The receiver tells the handshake messages apart by their size first.
    if (o.padding[0] + kInitiationSize == o.padding[1] + kResponseSize) {
        fail("s1 and s2 give initiation and response the same size");
    }
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = i + 1; j < 4; ++j) {
            // Inclusive ranges overlap when each starts no later than the other ends: 1-5 and 5-9
            // share 5. Unset headers take part with their defaults, so h1=2 alone collides with
            // the standard 2 of h2.
            if (o.headers[i].low <= o.headers[j].high && o.headers[j].low <= o.headers[i].high) {
                fail("header ranges h" + std::to_string(i + 1) + " and h" + std::to_string(j + 1) +
                     " overlap");
            }
        }
    }
    // Setting reject_after_time to 100 alone fails here, because rekey_after_time still stands at
    // 120.
    if (s.timers.rekeyAfterTime >= s.timers.rejectAfterTime) {
        fail("rekey_after_time must be below reject_after_time");
    }
    // A second section for the same key is refused, not merged with the first. Comparing the
    // addresses of p and q keeps a peer from matching itself.
    for (const PeerSettings& p : s.peers) {
        for (const PeerSettings& q : s.peers) {
            if (&p != &q && p.publicKey == q.publicKey) {
                fail("public key given for two peers");
            }
        }
    }
}

}  // namespace

bool AllowedIp::contains(const asio::ip::address& a) const {
    // An IPv4-mapped IPv6 address counts as IPv6, so it does not match an IPv4 entry.
    if (a.is_v4() != address.is_v4()) {
        return false;
    }
    auto bytesOf = [](const asio::ip::address& x) {
        std::array<std::uint8_t, 16> b{};
        if (x.is_v4()) {
            const auto v4 = x.to_v4().to_bytes();
            std::copy(v4.begin(), v4.end(), b.begin());
        } else {
            b = x.to_v6().to_bytes();
        }
        return b;
    };
    const auto x = bytesOf(a), net = bytesOf(address);
    unsigned bits = prefix;
    for (std::size_t i = 0; bits > 0; ++i) {
        const unsigned take = bits >= 8 ? 8 : bits;
        const std::uint8_t mask = static_cast<std::uint8_t>(0xff << (8 - take));
        if ((x[i] & mask) != (net[i] & mask)) {
            return false;
        }
        bits -= take;
    }
    return true;
}

// Runs for every copy of the settings, and also when parsing fails halfway, since the exception
// unwinds the local object in parseSettings. Public keys are left as they are. A new secret field
// needs its own wipe here.
DeviceSettings::~DeviceSettings() {
    if (privateKey) {
        wipe(*privateKey);
    }
    if (obfuscation.headerProtectionKey) {
        wipe(*obfuscation.headerProtectionKey);
    }
    for (PeerSettings& p : peers) {
        wipe(p.presharedKey);
    }
}

DeviceSettings parseSettings(std::string_view text) {
    DeviceSettings s;
    while (!text.empty()) {
        // Without a final newline eol is npos: substr takes the rest as the last line, and text
        // becomes empty, which ends the loop.
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A line holding just a carriage return counts as blank too, because the return was
        // removed above. Whatever follows a blank line is not read, so errors there go unreported.
        if (line.empty()) {
            // A blank line ends the operation, as in the configuration protocol.
            break;
        }
        // The first equals sign splits the line, so a value may contain more of them. An empty key
        // is refused here, while an empty value is passed on to the key's own handling.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            fail("cannot parse line without key=value");
        }
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "public_key") {
            PeerSettings p;
            const auto k = hexKey(value);
            if (!k) {
                fail("public key must be 64 hexadecimal digits");
            }
            p.publicKey = *k;
            // The peer is added at once, with defaults in its other fields, so that the following
            // lines find it as back().
            s.peers.push_back(std::move(p));
        } else if (s.peers.empty()) {
            applyDeviceKey(s, key, value);
        } else {
            applyPeerKey(s.peers.back(), key, value);
        }
    }
    checkConsistency(s);
    return s;
}

}  // namespace vamu::awg
