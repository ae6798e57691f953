// clang-format off
// winsock2.h before windows.h, and both before the IP Helper headers.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "host/facilities/uplink.h"
#include "host/facilities/windows/tests/wine_support.h"

namespace vamu::host {
namespace {

using namespace wintest;

// The service's reference destination of the test build (documentation range).
constexpr IPv4Bytes kReference = {192, 0, 2, 10};

// One default route as the system table lists it. The alias stays empty when the interface's name
// cannot be read, and the gateway test below then skips.
struct DefaultRoute {
    NET_IFINDEX index = 0;
    IPv4Bytes nextHop{};
    std::string alias;
};

// The system's default routes, read here without the facility.
std::vector<DefaultRoute> defaultRoutes() {
    std::vector<DefaultRoute> routes;
    PMIB_IPFORWARD_TABLE2 table = nullptr;
    if (GetIpForwardTable2(AF_INET, &table) != NO_ERROR) {
        return routes;
    }
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& row = table->Table[i];
        if (row.DestinationPrefix.PrefixLength != 0 || row.Loopback) {
            continue;
        }
        DefaultRoute route;
        route.index = row.InterfaceIndex;
        std::memcpy(route.nextHop.data(), &row.NextHop.Ipv4.sin_addr, 4);
        wchar_t alias[257] = {};
        if (ConvertInterfaceLuidToAlias(&row.InterfaceLuid, alias, 257) == NO_ERROR) {
            route.alias = narrow(alias);
        }
        routes.push_back(route);
    }
    FreeMibTable(table);
    return routes;
}

// Registered while statics are initialised, so runRole finds it once main starts. The lambda
// captures nothing because a role is a plain function pointer. The printed line is what the next
// test parses.
const Role defaultUplinkRole("default-uplink", [](int, char**) {
    const auto descriptor = defaultUplink(kReference);
    if (!descriptor) {
        std::printf("route table unavailable\n");
        return 1;
    }
    std::printf("descriptor=%s\n", descriptor->c_str());
    return 0;
});

TEST(Uplink, DefaultUplinkNamesADefaultRouteOfTheTable) {
    // Run apart: a call Wine lacks ends that process, not this one.
    Child child("default-uplink");
    ASSERT_TRUE(child.started());
    const auto code = child.wait();
    ASSERT_TRUE(code);
    // Has to come before the check for 0, or a function Wine lacks would count as a failure
    // instead of a skip.
    if (*code == kWineStubExit) {
        GTEST_SKIP() << child.output() << "(the interface facts of the choice cannot be read)";
    }
    ASSERT_EQ(*code, 0u) << child.output();
    std::smatch parts;
    // Kept in a named string because the match results hold iterators into it; a temporary would
    // leave them dangling.
    const std::string output = child.output();
    ASSERT_TRUE(std::regex_search(output, parts, std::regex("descriptor=(\\d+)/(\\d+)/(\\S+)")))
        << output;
    bool known = false;
    for (const DefaultRoute& route : defaultRoutes()) {
        // Index and next hop must agree on the same route. Any default route will do, since a
        // machine may have several.
        known |= std::to_string(route.index) == parts[1].str() &&
                 std::to_string(rawIPv4Value(route.nextHop)) == parts[2].str();
    }
    EXPECT_TRUE(known) << output;
    EXPECT_TRUE(parseDottedIPv4(parts[3].str())) << output;
}

TEST(Uplink, InterfaceTowardsTheGatewayIsTheDefaultRoutesOne) {
    const auto routes = defaultRoutes();
    if (routes.empty() || routes.front().alias.empty()) {
        GTEST_SKIP() << "this machine has no default route with a readable alias";
    }
    const DefaultRoute& route = routes.front();
    EXPECT_EQ(uplinkForIPv4(dottedIPv4(route.nextHop)), route.alias);
}

TEST(Uplink, MalformedAddressesHaveNoUplink) {
    // Each address breaks the dotted form differently: empty, three parts, a leading zero, a part
    // above 255, a trailing space.
    for (const char* address : {"", "1.2.3", "01.2.3.4", "256.1.1.1", "1.2.3.4 "}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(uplinkForIPv4(address));
    }
}

}  // namespace
}  // namespace vamu::host
