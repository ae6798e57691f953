/*
 * Builds rtnetlink requests, sends each over a socket of its own and turns the binary answers into
 * plain structs. The dump and lookup functions fill a request and pass it to exchange, which
 * receives datagrams and lets readBatch walk their messages. Each matching answer goes through a
 * handler to readRoute, readLink or readLookup, which skip message types they don't expect. A
 * failure at any step discards what was collected so far, so a caller gets a complete result or
 * nothing.
 */
#include "host/facilities/linux/rtnetlink_linux.h"

#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace vamu::host::rtnl {
namespace {

// Every answer arrives well within this; a kernel that does not answer fails the request.
constexpr int kReceiveTimeoutMs = 1000;

// Owns one netlink descriptor for the length of a single exchange. Copying is deleted because two
// owners would close the same descriptor twice.
class Socket {
public:
    Socket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ >= 0) {
            // The timeout is split into seconds and microseconds: 1000 ms becomes 1 and 0, while
            // 1500 ms would become 1 and 500000.
            timeval tv{kReceiveTimeoutMs / 1000, (kReceiveTimeoutMs % 1000) * 1000};
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        }
    }
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Sends one request and hands every answer message to `handler` until the kernel is done.
// False on any error, including an error answer; `why` then says which part of `step` failed.
bool exchange(nlmsghdr& request, const Handler& handler, const std::string& step,
              FacilityFailure* why) {
    // Returning false from here lets each failing step record its reason and leave in one
    // statement, for example "RTM_GETROUTE dump recv" with the errno.
    auto failed = [&](const std::string& part, int error) {
        if (why) {
            *why = FacilityFailure::errnoOf(step + part, error);
        }
        return false;
    };
    Socket socket;
    if (socket.fd() < 0) {
        return failed(" socket", errno);
    }
    // Each request takes the next number, and readBatch uses it to pass over messages that answer
    // something else.
    static std::uint32_t sequence = 0;
    request.nlmsg_seq = ++sequence;
    // The port id stays zero, which addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd(), &request, request.nlmsg_len, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) < 0) {
        return failed(" sendto", errno);
    }
    const bool dump = request.nlmsg_flags & NLM_F_DUMP;
    // Larger than any datagram of a dump, so no answer is cut short.
    std::vector<nlmsghdr> storage(65536 / sizeof(nlmsghdr));
    for (;;) {
        // The buffer consists of nlmsghdr elements rather than bytes so that it has the alignment
        // readBatch requires. A timeout shows up here as -1 with EAGAIN.
        const ssize_t n = ::recv(socket.fd(), storage.data(), storage.size() * sizeof(nlmsghdr), 0);
        if (n <= 0) {
            return failed(" recv", n < 0 ? errno : 0);
        }
        int kernelError = 0;
        switch (readBatch(storage.data(), static_cast<std::size_t>(n), request.nlmsg_seq, dump,
                          handler, &kernelError)) {
            case Batch::done:
                return true;
            case Batch::failed:
                // A zero code means the error message was too short to hold one, so the step gets
                // the suffix " answer". Otherwise the kernel's own errno is reported under the
                // plain step name.
                return failed(kernelError == 0 ? std::string(" answer") : std::string(),
                              kernelError);
            case Batch::more:
                break;
        }
    }
}

// A request in the layout the kernel reads: header, fixed body, then room for attributes. Only the
// first nlmsg_len bytes are sent, so unused attribute space never leaves the process.
template <typename Body>
struct Request {
    nlmsghdr header;
    Body body;
    char attributes[64];
};

// Appends one attribute at the aligned end of the message and moves the length past it. With an
// rtmsg body the length starts at 28; a 4-byte address takes 8 bytes with its header, giving 36,
// and an interface index then gives 44. Callers must keep the total within the 64 attribute bytes.
template <typename Body>
void addAttribute(Request<Body>& r, unsigned short type, const void* data, std::size_t size) {
    auto* a =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&r) + NLMSG_ALIGN(r.header.nlmsg_len));
    a->rta_type = type;
    a->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(a), data, size);
    r.header.nlmsg_len = NLMSG_ALIGN(r.header.nlmsg_len) + RTA_ALIGN(a->rta_len);
}

// A payload that is too short reads as 0, which for an interface index means that none is named.
std::uint32_t u32(const rtattr* a) {
    std::uint32_t v = 0;
    if (RTA_PAYLOAD(a) >= sizeof(v)) {
        std::memcpy(&v, RTA_DATA(a), sizeof(v));
    }
    return v;
}

std::optional<IPv4Bytes> address(const rtattr* a) {
    IPv4Bytes v{};
    if (RTA_PAYLOAD(a) != v.size()) {
        return std::nullopt;
    }
    std::memcpy(v.data(), RTA_DATA(a), v.size());
    return v;
}

}  // namespace

Batch readBatch(const void* data, std::size_t size, std::uint32_t sequence, bool dump,
                const Handler& handler, int* kernelError) {
    // Signed, as the macros expect: a last message whose length is not padded to the alignment
    // takes `left` below zero, which ends the walk instead of wrapping around past the end.
    int left = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
    for (auto* h = static_cast<const nlmsghdr*>(data); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_seq != sequence) {
            continue;
        }
        if (h->nlmsg_type == NLMSG_DONE) {
            return Batch::done;
        }
        if (h->nlmsg_type == NLMSG_ERROR) {
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
                return Batch::failed;
            }
            const int error = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
            // The kernel sends the errno negated, so -101 is handed out as 101 (ENETUNREACH). An
            // error of zero is an acknowledgement and ends the exchange as done.
            if (error != 0 && kernelError) {
                *kernelError = -error;
            }
            return error == 0 ? Batch::done : Batch::failed;
        }
        handler(*h);
        if (!dump) {
            return Batch::done;
        }
    }
    return Batch::more;
}

void readRoute(const nlmsghdr& h, std::vector<Route>& out) {
    if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
        return;
    }
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(&h));
    if (rt->rtm_family != AF_INET) {
        return;
    }
    Route route;
    // This header field has only eight bits. A table number such as 1000 doesn't fit, so
    // RTA_TABLE, when present, replaces it with the full value.
    route.table = rt->rtm_table;
    route.type = rt->rtm_type;
    route.prefixLength = rt->rtm_dst_len;
    const rtattr* multipath = nullptr;
    int left = static_cast<int>(RTM_PAYLOAD(&h));
    for (auto* a = RTM_RTA(rt); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        switch (a->rta_type) {
            case RTA_TABLE:
                route.table = u32(a);
                break;
            case RTA_OIF:
                route.interfaceIndex = u32(a);
                break;
            case RTA_PRIORITY:
                route.priority = u32(a);
                break;
            case RTA_GATEWAY:
                route.gateway = address(a).value_or(IPv4Bytes{});
                break;
            case RTA_MULTIPATH:
                // Only remembered here, because attributes that follow, such as the priority, must
                // be in the route before it is copied for each hop.
                multipath = a;
                break;
            default:
                break;
        }
    }
    if (!multipath) {
        out.push_back(route);
        return;
    }
    auto* hop = static_cast<const rtnexthop*>(RTA_DATA(multipath));
    int hops = static_cast<int>(RTA_PAYLOAD(multipath));
    // RTNH_OK reads the hop's length before it looks at what is left, so that comes first.
    while (hops >= static_cast<int>(sizeof(rtnexthop)) && RTNH_OK(hop, hops)) {
        Route each = route;
        each.interfaceIndex = static_cast<std::uint32_t>(hop->rtnh_ifindex);
        // A hop without a gateway of its own must not keep one copied from the route.
        each.gateway = {};
        // The hop's length includes its 8-byte header, so a length of 16 leaves 8 bytes, enough
        // for one IPv4 gateway attribute.
        int attrs = hop->rtnh_len - static_cast<int>(sizeof(rtnexthop));
        for (auto* a = RTNH_DATA(hop); RTA_OK(a, attrs); a = RTA_NEXT(a, attrs)) {
            if (a->rta_type == RTA_GATEWAY) {
                each.gateway = address(a).value_or(IPv4Bytes{});
            }
        }
        out.push_back(each);
        // Must come before the step to the next hop, since it reads the current hop's length. Both
        // round up to four bytes and so stay in step.
        hops -= NLMSG_ALIGN(hop->rtnh_len);
        hop = RTNH_NEXT(hop);
    }
}

std::optional<std::pair<std::uint32_t, Link>> readLink(const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWLINK || h.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return std::nullopt;
    }
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&h));
    Link link;
    link.flags = info->ifi_flags;
    int left = static_cast<int>(IFLA_PAYLOAD(&h));
    for (auto* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        if (a->rta_type == IFLA_IFNAME) {
            // The payload size bounds the search for the terminator, so a name without one can't
            // be read past its attribute.
            link.name.assign(static_cast<const char*>(RTA_DATA(a)),
                             ::strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
        } else if (a->rta_type == IFLA_OPERSTATE && RTA_PAYLOAD(a) >= 1) {
            link.operState = *static_cast<const std::uint8_t*>(RTA_DATA(a));
        }
    }
    return std::pair{static_cast<std::uint32_t>(info->ifi_index), std::move(link)};
}

std::optional<Lookup> readLookup(const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
        return std::nullopt;
    }
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(&h));
    Lookup lookup;
    lookup.type = rt->rtm_type;
    int left = static_cast<int>(RTM_PAYLOAD(&h));
    for (auto* a = RTM_RTA(rt); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        if (a->rta_type == RTA_OIF) {
            lookup.interfaceIndex = u32(a);
        } else if (a->rta_type == RTA_PREFSRC) {
            // Stays empty when the answer has no preferred source or its size is not that of an
            // IPv4 address.
            lookup.source = address(a);
        }
    }
    return lookup;
}

std::optional<std::vector<Route>> dumpRoutes(FacilityFailure* why) {
    Request<rtmsg> r{};
    r.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    r.header.nlmsg_type = RTM_GETROUTE;
    r.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // The table field is left at zero, so the request names no particular table.
    r.body.rtm_family = AF_INET;
    std::vector<Route> routes;
    if (!exchange(
            r.header, [&](const nlmsghdr& h) { readRoute(h, routes); }, "RTM_GETROUTE dump", why)) {
        return std::nullopt;
    }
    return routes;
}

std::optional<std::map<std::uint32_t, Link>> dumpLinks(FacilityFailure* why) {
    Request<ifinfomsg> r{};
    r.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    r.header.nlmsg_type = RTM_GETLINK;
    r.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    r.body.ifi_family = AF_UNSPEC;
    std::map<std::uint32_t, Link> links;
    const bool ok = exchange(
        r.header,
        [&](const nlmsghdr& h) {
            if (auto link = readLink(h)) {
                links[link->first] = std::move(link->second);
            }
        },
        "RTM_GETLINK dump", why);
    if (!ok) {
        return std::nullopt;
    }
    return links;
}

std::optional<Lookup> lookupRoute(const IPv4Bytes& destination,
                                  std::optional<std::uint32_t> outInterface, FacilityFailure* why) {
    Request<rtmsg> r{};
    r.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    r.header.nlmsg_type = RTM_GETROUTE;
    r.header.nlmsg_flags = NLM_F_REQUEST;
    r.body.rtm_family = AF_INET;
    // All 32 bits count: the question is about one host address, not a network.
    r.body.rtm_dst_len = 32;
    addAttribute(r, RTA_DST, destination.data(), destination.size());
    if (outInterface) {
        addAttribute(r, RTA_OIF, &*outInterface, sizeof(*outInterface));
    }
    std::optional<Lookup> result;
    const bool ok = exchange(
        r.header,
        [&](const nlmsghdr& h) {
            if (auto lookup = readLookup(h)) {
                result = lookup;
            }
        },
        "RTM_GETROUTE lookup", why);
    if (!ok) {
        return std::nullopt;
    }
    // Can be empty even after a successful exchange, when the answer was not a route message that
    // readLookup accepts; `why` is then left untouched.
    return result;
}

}  // namespace vamu::host::rtnl
