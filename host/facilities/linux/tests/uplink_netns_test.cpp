// The uplink queries against real routing tables: a namespace with veth links and routes made
// for each case.

#include <gtest/gtest.h>
#include <net/if.h>

#include "host/facilities/linux/tests/netns.h"
#include "host/facilities/uplink.h"

namespace vamu::host {
namespace {

using testing::inside;
using testing::Netns;

// Lies in a range reserved for documentation and outside the /24 of every link made here, so only
// a default route leads to it. defaultUplink looks up the route to it on a connected link to learn
// the source address.
const IPv4Bytes kReference = {198, 51, 100, 7};

// A veth link `name` with `address`/24 whose peer is up (connected) or down (no carrier).
void addLink(const Netns& ns, const std::string& name, const std::string& address,
             bool connected = true) {
    // Linux allows 15 characters in an interface name, so `name` can have 14 at most.
    const std::string peer = name + "p";
    ns.ip({"link", "add", name, "type", "veth", "peer", "name", peer});
    ns.ip({"addr", "add", address + "/24", "dev", name});
    ns.ip({"link", "set", name, "up"});
    if (connected) {
        ns.ip({"link", "set", peer, "up"});
    }
}

// Call addLink for `dev` first: the kernel accepts the gateway only when the link is up and its
// /24 covers `via`.
void addDefault(const Netns& ns, const std::string& via, const std::string& dev, int metric) {
    // "append": a second default route of the same metric on another link.
    ns.ip({"route", "append", "default", "via", via, "dev", dev, "metric", std::to_string(metric)});
}

// The descriptor reads index/gateway/source. An empty text means there is no uplink, while no
// value means the query failed; "<error>" then keeps the comparison from matching by chance.
std::string uplinkIn(const Netns& ns) {
    const auto descriptor = inside(ns, [] { return defaultUplink(kReference); });
    EXPECT_TRUE(descriptor) << "route table unreadable";
    return descriptor.value_or("<error>");
}

// The gateway as the number the descriptor carries. The parse result is not checked, so `dotted`
// must be a valid address.
std::uint32_t raw(const char* dotted) {
    return rawIPv4Value(*parseDottedIPv4(dotted));
}

class UplinkNetns : public ::testing::Test {
protected:
    void SetUp() override { VAMU_REQUIRE_NETNS(); }
};

TEST_F(UplinkNetns, EqualMetricsTheFirstListedWins) {
    Netns ns("uplink");
    addLink(ns, "wan0", "10.1.0.5");
    addLink(ns, "wan1", "10.2.0.5");
    addDefault(ns, "10.1.0.1", "wan0", 35);
    addDefault(ns, "10.2.0.1", "wan1", 35);
    // Interface indexes belong to a namespace, so the name is looked up inside `ns`.
    const std::string index = std::to_string(inside(ns, [] { return if_nametoindex("wan0"); }));
    EXPECT_EQ(uplinkIn(ns), index + "/" + std::to_string(raw("10.1.0.1")) + "/10.1.0.5");
}

TEST_F(UplinkNetns, LowerMetricWinsAndOnLinkRouteHasNoNextHop) {
    Netns ns("uplink");
    addLink(ns, "wan0", "10.1.0.5");
    addLink(ns, "wan1", "10.2.0.5");
    addDefault(ns, "10.1.0.1", "wan0", 40);
    // Without "via" the route has no gateway, which shows as 0 in the middle of the descriptor.
    // Metric 30 beats the 40 of wan0.
    ns.ip({"route", "append", "default", "dev", "wan1", "metric", "30"});
    const std::string index = std::to_string(inside(ns, [] { return if_nametoindex("wan1"); }));
    EXPECT_EQ(uplinkIn(ns), index + "/0/10.2.0.5");
}

TEST_F(UplinkNetns, SkipsALinkWithoutCarrierAndTheTunnelInAnyCase) {
    Netns ns("uplink");
    addLink(ns, "wan0", "10.1.0.5");
    addLink(ns, "cable", "10.3.0.5", /*connected=*/false);
    addLink(ns, "VAMUNET", "172.30.76.1");
    // The two links to be skipped have the better metrics, 1 and 0 against 500, so wan0 wins only
    // when both are passed over.
    addDefault(ns, "10.1.0.1", "wan0", 500);
    addDefault(ns, "10.3.0.1", "cable", 1);
    addDefault(ns, "172.30.76.2", "VAMUNET", 0);
    const std::string index = std::to_string(inside(ns, [] { return if_nametoindex("wan0"); }));
    EXPECT_EQ(uplinkIn(ns), index + "/" + std::to_string(raw("10.1.0.1")) + "/10.1.0.5");
}

TEST_F(UplinkNetns, NoDefaultRouteIsAnEmptyText) {
    Netns ns("uplink");
    // The table is not empty: it holds the link's own /24 route, which is not a default one.
    addLink(ns, "lan0", "10.4.0.5");
    EXPECT_EQ(uplinkIn(ns), "");
}

TEST_F(UplinkNetns, InterfaceTowardsAnAddress) {
    Netns ns("uplink");
    addLink(ns, "wan0", "10.1.0.5");
    addLink(ns, "vamunet", "172.30.76.1");
    ns.ip({"route", "add", "203.0.113.0/24", "via", "172.30.76.2", "dev", "vamunet"});
    addDefault(ns, "10.1.0.1", "wan0", 10);

    struct Case {
        const char* address;
        std::optional<std::string> expected;
    };
    // The last four fail in parseDottedIPv4, before any route lookup: too few parts, a part above
    // 255, a leading space and an empty text.
    const Case cases[] = {
        {"198.51.100.9", "wan0"},       // through the default route
        {"10.1.0.77", "wan0"},          // on the link itself
        {"203.0.113.4", std::nullopt},  // routed into the tunnel
        {"1.2.3", std::nullopt},       {"10.1.0.256", std::nullopt},
        {" 10.1.0.1", std::nullopt},   {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inside(ns, [&] { return uplinkForIPv4(c.address); }), c.expected) << c.address;
    }
}

TEST_F(UplinkNetns, UnroutableAddressHasNoUplink) {
    Netns ns("uplink");
    addLink(ns, "lan0", "10.4.0.5");
    // With no matching route the lookup itself fails, so the result is no value, unlike the empty
    // text of defaultUplink.
    EXPECT_EQ(inside(ns, [] { return uplinkForIPv4("198.51.100.9"); }), std::nullopt);
}

}  // namespace
}  // namespace vamu::host
