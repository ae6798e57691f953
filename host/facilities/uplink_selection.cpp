/*
 * Picks one uplink from a snapshot of routes and interfaces and writes it as a descriptor text,
 * with the IPv4 conversions this needs. chooseUplink goes through the routes once, looks up the
 * interface of each default route and keeps the best descriptor so far. Nothing here holds state
 * or asks the system, so a result depends on the arguments alone.
 */
#include "host/facilities/uplink_selection.h"

#include <limits>

namespace vamu::host {

std::optional<IPv4Bytes> parseDottedIPv4(std::string_view text) {
    IPv4Bytes out{};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::nullopt;
            }
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        // Taking at most three digits keeps the value within 999, so it cannot overflow; a fourth
        // digit fails where a dot or the end is expected.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        // A single 0 is a valid part, so "0" passes while "00" and "01" do not.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        out[part] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return out;
}

std::string dottedIPv4(const IPv4Bytes& a) {
    return std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
           std::to_string(a[3]);
}

std::uint32_t rawIPv4Value(const IPv4Bytes& a) {
    // Each byte is widened before the shift, because a byte of 128 or more shifted left by 24 does
    // not fit a signed 32-bit int.
    return std::uint32_t{a[0]} | std::uint32_t{a[1]} << 8 | std::uint32_t{a[2]} << 16 |
           std::uint32_t{a[3]} << 24;
}

bool isTunnelAlias(std::string_view alias) {
    constexpr std::string_view tunnel = "vamunet";
    if (alias.size() != tunnel.size()) {
        return false;
    }
    for (std::size_t i = 0; i < alias.size(); ++i) {
        char c = alias[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != tunnel[i]) {
            return false;
        }
    }
    return true;
}

std::string uplinkDescriptor(std::uint32_t interfaceIndex, const IPv4Bytes& nextHop,
                             const IPv4Bytes& source) {
    return std::to_string(interfaceIndex) + '/' + std::to_string(rawIPv4Value(nextHop)) + '/' +
           dottedIPv4(source);
}

std::string chooseUplink(const UplinkSnapshot& snapshot) {
    std::string result;
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    for (const UplinkRoute& route : snapshot.routes) {
        if (route.prefixLength != 0 || route.loopback) {
            continue;
        }
        const auto it = snapshot.interfaces.find(route.interfaceIndex);
        if (it == snapshot.interfaces.end() || !it->second.connected) {
            continue;
        }
        const UplinkInterface& link = it->second;
        // Both parts are 32-bit, so their sum in 64 bits cannot wrap.
        const std::uint64_t metric = std::uint64_t{route.metric} + link.metric;
        // An equal total is passed over, which leaves a tie with the earlier row.
        if (metric >= best) {
            continue;
        }
        // Tested before `best` changes, so a row refused here cannot shut out a later one with a
        // higher metric.
        if (!link.alias || isTunnelAlias(*link.alias) || !link.source) {
            continue;
        }
        result = uplinkDescriptor(route.interfaceIndex, route.nextHop, *link.source);
        best = metric;
    }
    return result;
}

}  // namespace vamu::host
