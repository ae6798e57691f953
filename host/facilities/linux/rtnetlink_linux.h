#pragma once
// Reading IPv4 routes and links from the kernel over rtnetlink. Requests only: nothing here
// changes the system.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/facilities/facility_failure.h"
#include "host/facilities/uplink_selection.h"

namespace vamu::host::rtnl {

struct Route {
    std::uint32_t table = 0;
    std::uint8_t type = 0;  // RTN_*
    std::uint8_t prefixLength = 0;
    std::uint32_t interfaceIndex = 0;  // 0 when the route names none
    IPv4Bytes gateway{};
    std::uint32_t priority = 0;
};

struct Link {
    std::string name;
    std::uint32_t flags = 0;     // IFF_*
    std::uint8_t operState = 0;  // IF_OPER_*
};

// The kernel's answer to a route lookup.
struct Lookup {
    std::uint8_t type = 0;
    std::uint32_t interfaceIndex = 0;
    std::optional<IPv4Bytes> source;
};

// Each request answers nothing when it fails, and then sets `why` (when given) to the step and
// the errno (the kernel's error answer included).

// Every IPv4 route of every table, in the kernel's order.
std::optional<std::vector<Route>> dumpRoutes(FacilityFailure* why = nullptr);
// Every link by index.
std::optional<std::map<std::uint32_t, Link>> dumpLinks(FacilityFailure* why = nullptr);
// The route the kernel would use towards `destination`, leaving through `outInterface` when
// given; nothing when there is none (the kernel's "unreachable" among the failures).
std::optional<Lookup> lookupRoute(const IPv4Bytes& destination,
                                  std::optional<std::uint32_t> outInterface = std::nullopt,
                                  FacilityFailure* why = nullptr);

}  // namespace vamu::host::rtnl
