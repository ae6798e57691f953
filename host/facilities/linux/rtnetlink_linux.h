#pragma once
// Reading IPv4 routes and links from the kernel over rtnetlink. Requests only: nothing here
// changes the system.

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Reading the kernel's answers, apart from the socket, so any bytes can be put through them.
// Every reader checks each length against the bytes it was given before it reads a field.
enum class Batch { more, done, failed };
using Handler = std::function<void(const nlmsghdr&)>;
// Hands every message of one received datagram that answers request `sequence` to `handler`.
// `done` once the kernel has said so (or answered a request that is not a dump), `failed` on an
// error answer (its code in `kernelError` when given), `more` when further datagrams follow.
// `data` is aligned for nlmsghdr.
Batch readBatch(const void* data, std::size_t size, std::uint32_t sequence, bool dump,
                const Handler& handler, int* kernelError = nullptr);
// The routes one answer message describes: a multipath route gives one row per next hop.
void readRoute(const nlmsghdr& h, std::vector<Route>& out);
// The link one answer message describes, with its index.
std::optional<std::pair<std::uint32_t, Link>> readLink(const nlmsghdr& h);
// The answer to a route lookup.
std::optional<Lookup> readLookup(const nlmsghdr& h);

}  // namespace vamu::host::rtnl
