#pragma once
// Choosing the physical uplink from a snapshot of the system's IPv4 routes and interfaces.
// The platform code only reads the snapshot; every rule of the choice lives here.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vamu::host {

// An IPv4 address as its four bytes in network order.
using IPv4Bytes = std::array<std::uint8_t, 4>;

// Exactly four decimal parts of 0 to 255 joined by dots; no blanks, signs or leading zeros
// (a leading zero is read as octal by some parsers, so it is refused rather than guessed).
std::optional<IPv4Bytes> parseDottedIPv4(std::string_view text);
std::string dottedIPv4(const IPv4Bytes& address);

// The address bytes read in memory order, least significant byte first: the raw value the
// descriptor carries, whatever the byte order of the machine.
std::uint32_t rawIPv4Value(const IPv4Bytes& address);

// The tunnel's own interface, whose alias is "Vamunet" in any letter case.
bool isTunnelAlias(std::string_view alias);

struct UplinkRoute {
    std::uint32_t interfaceIndex = 0;
    std::uint8_t prefixLength = 0;
    bool loopback = false;
    IPv4Bytes nextHop{};  // 0.0.0.0 for an on-link route
    std::uint32_t metric = 0;
};

struct UplinkInterface {
    bool connected = false;
    std::uint32_t metric = 0;
    std::optional<std::string> alias;  // nothing: could not be read
    std::optional<IPv4Bytes> source;   // the source towards the reference destination
};

struct UplinkSnapshot {
    std::vector<UplinkRoute> routes;                      // in the order the system lists them
    std::map<std::uint32_t, UplinkInterface> interfaces;  // by index; missing: unreadable
};

// "index/next hop/source": the interface index and the raw next hop in decimal, the source in
// dotted form.
std::string uplinkDescriptor(std::uint32_t interfaceIndex, const IPv4Bytes& nextHop,
                             const IPv4Bytes& source);

// The descriptor of the best default route: connected, not loopback, not the tunnel, lowest
// route + interface metric (the earlier row wins a tie), with a known source address. Empty
// when no row qualifies.
std::string chooseUplink(const UplinkSnapshot& snapshot);

}  // namespace vamu::host
