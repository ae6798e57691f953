// The uplink queries over rtnetlink: the main routing table and the links go into the same
// snapshot the Windows code reads, and chooseUplink decides.

#include <linux/if.h>
#include <linux/rtnetlink.h>

#include "host/facilities/linux/rtnetlink_linux.h"
#include "host/facilities/uplink.h"

namespace vamu::host {
namespace {

// Drivers that do not track the operational state report "unknown"; with the link up and a
// carrier they carry traffic like any other.
bool connected(const rtnl::Link& link) {
    if (link.operState == IF_OPER_UP) {
        return true;
    }
    const std::uint32_t up = IFF_UP | IFF_LOWER_UP;
    return link.operState == IF_OPER_UNKNOWN && (link.flags & up) == up;
}

}  // namespace

std::optional<std::string> defaultUplink(const IPv4Bytes& reference, FacilityFailure* why) {
    const auto routes = rtnl::dumpRoutes(why);
    if (!routes) {
        return std::nullopt;
    }
    const auto links = rtnl::dumpLinks(why);
    if (!links) {
        return std::nullopt;
    }
    UplinkSnapshot snapshot;
    for (const rtnl::Route& r : *routes) {
        // The main table is the system's ordinary routing; other tables belong to policy rules
        // (a tunnel's own among them).
        if (r.table != RT_TABLE_MAIN || r.type != RTN_UNICAST) {
            continue;
        }
        const auto link = links->find(r.interfaceIndex);
        UplinkRoute route;
        route.interfaceIndex = r.interfaceIndex;
        route.prefixLength = r.prefixLength;
        route.loopback = link != links->end() && (link->second.flags & IFF_LOOPBACK);
        route.nextHop = r.gateway;
        route.metric = r.priority;
        snapshot.routes.push_back(route);
        if (route.prefixLength != 0 || route.loopback || link == links->end() ||
            snapshot.interfaces.count(route.interfaceIndex)) {
            continue;
        }
        UplinkInterface info;
        info.connected = connected(link->second);
        info.alias = link->second.name;
        if (info.connected) {
            if (const auto lookup = rtnl::lookupRoute(reference, route.interfaceIndex)) {
                info.source = lookup->source;
            }
        }
        snapshot.interfaces.emplace(route.interfaceIndex, std::move(info));
    }
    return chooseUplink(snapshot);
}

std::optional<std::string> uplinkForIPv4(const std::string& address, FacilityFailure* why) {
    auto refuse = [&](const char* step) -> std::optional<std::string> {
        if (why) {
            *why = FacilityFailure::check(step);
        }
        return std::nullopt;
    };
    const auto destination = parseDottedIPv4(address);
    if (!destination) {
        return refuse("dotted IPv4 address");
    }
    const auto lookup = rtnl::lookupRoute(*destination, std::nullopt, why);
    if (!lookup) {
        return std::nullopt;
    }
    if (lookup->type != RTN_UNICAST && lookup->type != RTN_LOCAL) {
        return refuse("route type");
    }
    const auto links = rtnl::dumpLinks(why);
    if (!links) {
        return std::nullopt;
    }
    const auto link = links->find(lookup->interfaceIndex);
    if (link == links->end() || link->second.name.empty()) {
        return refuse("interface of the route");
    }
    if (isTunnelAlias(link->second.name)) {
        return refuse("route into the tunnel");
    }
    return link->second.name;
}

}  // namespace vamu::host
