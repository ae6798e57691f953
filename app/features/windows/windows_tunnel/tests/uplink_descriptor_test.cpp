// The host's uplink descriptor and the two rules that read its source address: the latency
// probes' source and the pinned reconnect's.

#include "app/features/windows/windows_tunnel/uplink_descriptor.h"

#include <gtest/gtest.h>

#include "app/features/windows/windows_tunnel/tests/host_uplink.h"

namespace vamu::tunnel {
namespace {

TEST(UplinkDescriptor, BothSourceRulesSideBySide) {
    struct Case {
        std::string text;
        const char* probe;      // nullptr: probes go without a source address
        const char* reconnect;  // nullptr: the pinned reconnect is not bound
    } cases[] = {
        {hostUplink(12, "192.168.1.1", "192.168.1.20"), "192.168.1.20", "192.168.1.20"},
        {hostUplink(3, "0.0.0.0", "203.0.113.9"), "203.0.113.9", "203.0.113.9"},
        {"12/192.168.1.1/192.168.1.20", "192.168.1.20", "192.168.1.20"},
        // Addresses a probe must not leave from, which a reconnect may still bind to.
        {hostUplink(12, "10.0.0.1", "172.30.76.1"), nullptr, "172.30.76.1"},
        {hostUplink(12, "10.0.0.1", "0.0.0.0"), nullptr, "0.0.0.0"},
        {hostUplink(12, "10.0.0.1", "127.0.0.1"), nullptr, "127.0.0.1"},
        {hostUplink(12, "10.0.0.1", "169.254.3.4"), nullptr, "169.254.3.4"},
        // Not of the host's form: the probe rule wants three parts, the reconnect rule only the
        // last one.
        {"12/192.168.1.20", nullptr, "192.168.1.20"},
        {"192.168.1.20", nullptr, "192.168.1.20"},
        {"12/fe80::1/2001:db8::5", nullptr, nullptr},
        // A lone number reads as an IPv4 address (as inet_aton reads it); the host writes the
        // source dotted, so only text of another form meets this.
        {"1/2/3/4", nullptr, "4"},
        {"12/10.0.0.1/", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const UplinkDescriptor d(c.text);
        EXPECT_EQ(d.text(), c.text);
        EXPECT_EQ(d.empty(), c.text.empty());
        const std::optional<QHostAddress> probe = d.probeSource();
        if (c.probe) {
            ASSERT_TRUE(probe);
            EXPECT_EQ(probe->toString().toStdString(), c.probe);
        } else {
            EXPECT_FALSE(probe);
        }
        EXPECT_EQ(d.reconnectSource(),
                  c.reconnect ? std::optional<std::string>(c.reconnect) : std::nullopt);
    }
}

TEST(UplinkDescriptor, TheHostWritesTheNextHopAsItsRawValue) {
    EXPECT_EQ(hostUplink(3, "192.0.2.1", "192.0.2.20"), "3/16908480/192.0.2.20");
    EXPECT_EQ(UplinkDescriptor(hostUplink(3, "192.0.2.1", "192.0.2.20")),
              UplinkDescriptor("3/16908480/192.0.2.20"));
    EXPECT_NE(UplinkDescriptor(hostUplink(3, "192.0.2.1", "192.0.2.20")),
              UplinkDescriptor(hostUplink(3, "192.0.2.254", "192.0.2.20")))
        << "a new next hop is a new uplink";
}

}  // namespace
}  // namespace vamu::tunnel
