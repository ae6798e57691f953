#include "host/facilities/linux/nft_ruleset_linux.h"

#include <arpa/inet.h>

#include <algorithm>

namespace vamu::host {
namespace {

const char* programName(GuardProgram program) {
    switch (program) {
        case GuardProgram::Host:
            return "host";
        case GuardProgram::Core:
            return "vamu-core";
        case GuardProgram::Xray:
            return "vamu-xray";
        case GuardProgram::Awg:
            return "vamu-awg";
        case GuardProgram::ServiceHost:
            return "system dns and dhcp";
    }
    return "";
}

std::string ipv6Text(const std::array<std::uint8_t, 16>& bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, bytes.data(), text, sizeof(text));
    return text;
}

std::string ipv4Text(std::uint32_t address) {
    const std::uint32_t network = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &network, text, sizeof(text));
    return text;
}

std::string userSet(const std::vector<uid_t>& users) {
    std::string out = "{ ";
    for (std::size_t i = 0; i < users.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(users[i]);
    }
    return out + " }";
}

// The match part of one filter; nothing when it cannot be expressed, an empty match list in
// `skip` when it can never match here (a program that cannot be identified).
std::optional<std::string> matches(const GuardFilter& filter, const NftIdentities& ids, bool& skip,
                                   std::string& comment) {
    const bool v4 = filter.layer == GuardLayer::ConnectV4;
    std::string out = v4 ? "meta nfproto ipv4" : "meta nfproto ipv6";
    const bool hasProtocol =
        std::any_of(filter.conditions.begin(), filter.conditions.end(),
                    [](const auto& c) { return c.field == GuardField::Protocol; });
    bool portsScoped = hasProtocol;
    for (const GuardCondition& c : filter.conditions) {
        switch (c.field) {
            case GuardField::Flags:
                if (c.match != GuardMatch::FlagsAllSet ||
                    std::get<std::uint32_t>(c.value) != kLoopbackFlag) {
                    return std::nullopt;
                }
                out += " oif \"lo\"";
                break;
            case GuardField::LocalAddress:
                // Any program may bind the tunnel's address (it is assigned while the tunnel
                // runs, and free binding needs no rights while it does not); only what leaves
                // through the tunnel itself is tunnel traffic.
                out += std::string(" oifname \"") + kTunnelInterface + "\"";
                if (v4) {
                    out += " ip saddr " + ipv4Text(std::get<std::uint32_t>(c.value));
                } else {
                    out +=
                        " ip6 saddr " + ipv6Text(std::get<std::array<std::uint8_t, 16>>(c.value));
                }
                break;
            case GuardField::AppId: {
                const GuardApp& app = std::get<GuardApp>(c.value);
                comment = programName(app.program);
                if (app.program != GuardProgram::ServiceHost) {
                    out += " meta skgid " + std::to_string(ids.helperGroup);
                } else if (ids.serviceUsers.empty()) {
                    skip = true;
                } else {
                    out += " meta skuid " + userSet(ids.serviceUsers);
                }
                break;
            }
            case GuardField::Protocol:
                out += " meta l4proto " + std::to_string(std::get<std::uint8_t>(c.value));
                break;
            case GuardField::RemotePort:
            case GuardField::LocalPort:
                // Without a protocol the port condition holds for the protocols that have ports.
                if (!portsScoped) {
                    out += " meta l4proto { tcp, udp }";
                    portsScoped = true;
                }
                out += c.field == GuardField::RemotePort ? " th dport " : " th sport ";
                out += std::to_string(std::get<std::uint16_t>(c.value));
                break;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> nftRuleset(const std::vector<GuardFilter>& filters,
                                      const NftIdentities& identities, std::string_view table) {
    const std::string prefix = "add rule inet " + std::string(table) + " connect ";
    std::string out = "add table inet " + std::string(table) + " { flags owner; comment \"" +
                      kGuardName + "\"; }\n";
    out += "add chain inet " + std::string(table) +
           " connect { type filter hook output priority filter; policy accept; }\n";
    // Only new connections are judged, as on the connect layers of the filtering platform:
    // flows that exist already, and the answers to inbound connections, pass.
    out += prefix + "ct state established,related accept\n";
    // Connection tracking starts with this table when nothing used it before, so a TCP flow that
    // is older than the guard is unknown to it and its next packet would look new. Only a SYN
    // without ACK opens a connection; every other TCP packet belongs to one that exists.
    out += prefix + "meta l4proto tcp tcp flags & (syn | ack) != syn accept\n";
    // The kernel's own neighbour discovery and multicast listener reports have no socket and no
    // connection; without them IPv6 stops working for the permitted programs too.
    out += prefix +
           "meta nfproto ipv6 icmpv6 type { nd-router-solicit, nd-neighbor-solicit, "
           "nd-neighbor-advert, mld-listener-report, mld2-listener-report } accept\n";

    // The filtering platform decides by weight, highest first; nftables by rule order.
    std::vector<const GuardFilter*> ordered;
    for (const GuardFilter& f : filters) {
        ordered.push_back(&f);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* a, const auto* b) { return a->weight > b->weight; });
    for (const GuardFilter* f : ordered) {
        bool skip = false;
        std::string comment;
        const auto match = matches(*f, identities, skip, comment);
        if (!match) {
            return std::nullopt;
        }
        if (skip) {
            continue;
        }
        out += prefix + *match + (f->action == GuardAction::Permit ? " accept" : " drop");
        if (!comment.empty()) {
            out += " comment \"" + comment + "\"";
        }
        out += "\n";
    }
    return out;
}

}  // namespace vamu::host
