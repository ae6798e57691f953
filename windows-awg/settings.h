// The device configuration in the set form of the WireGuard configuration protocol, with
// AmneziaWG's obfuscation keys and this project's extra keys (see README.md).
#pragma once

#include <array>
#include <asio/ip/address.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "windows-awg/device/crypto.h"
#include "windows-awg/device/tag_packets.h"
#include "windows-awg/settings_error.h"

namespace vamu::awg {

// An inclusive range of values for one message type's header; a single value has low == high.
struct HeaderRange {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    bool contains(std::uint32_t v) const { return v >= low && v <= high; }
};

struct AllowedIp {
    asio::ip::address address;
    unsigned prefix = 0;
    bool contains(const asio::ip::address& a) const;
};

struct ObfuscationSettings {
    unsigned junkCount = 0;  // Jc
    unsigned junkMin = 0;    // Jmin
    unsigned junkMax = 0;    // Jmax
    // S1 to S4: random bytes before initiation, response, cookie reply and data messages.
    std::array<unsigned, 4> padding{};
    // H1 to H4: header values of initiation, response, cookie reply and data messages.
    std::array<HeaderRange, 4> headers{{{1, 1}, {2, 2}, {3, 3}, {4, 4}}};
    std::array<TagPacket, 5> signatures;  // I1 to I5
    unsigned contentPaddingAddition = 0;
    bool randomTrailers = false;
    std::optional<Key> headerProtectionKey;
};

struct TimerSettings {
    std::chrono::seconds rekeyAfterTime{120};
    std::chrono::seconds rekeyTimeout{5};
    std::chrono::seconds rejectAfterTime{180};
    std::chrono::seconds keepaliveTimeout{10};
    unsigned maxHandshakeAttempts = 18;  // 90 s of retries at the standard rekey timeout
};

struct PeerSettings {
    Key publicKey{};
    Key presharedKey{};  // all zero when absent, as the handshake defines
    std::optional<asio::ip::udp::endpoint> endpoint;
    std::vector<AllowedIp> allowedIps;
    unsigned persistentKeepalive = 0;  // seconds, 0 = off
};

struct DeviceSettings {
    std::optional<Key> privateKey;
    std::uint16_t listenPort = 0;
    ObfuscationSettings obfuscation;
    TimerSettings timers;
    bool disableCookies = false;
    std::vector<PeerSettings> peers;

    DeviceSettings() = default;
    DeviceSettings(const DeviceSettings&) = default;
    DeviceSettings& operator=(const DeviceSettings&) = default;
    ~DeviceSettings();
};

// Throws SettingsError with the device's own text when a line is malformed or unknown.
DeviceSettings parseSettings(std::string_view text);

}  // namespace vamu::awg
