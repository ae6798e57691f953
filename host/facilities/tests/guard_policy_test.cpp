/*
 * Checks the guard's filter list as plain data, without a filtering engine. guardPrograms derives
 * the helper paths from the host's path, and guardFilters turns them into one ordered list, the
 * nine IPv4 filters before the nine IPv6 ones. The tests address filters by position, so a change
 * of order breaks them even when the rules stay the same. In each half eight permits of weight 12
 * stand before one block of weight 1 that has no conditions and so matches whatever no permit
 * took.
 */
#include "host/facilities/guard_policy.h"

#include <gtest/gtest.h>

namespace vamu::host {
namespace {

GuardPrograms windowsPrograms() {
    // Dereferenced unchecked, which holds because this path has both a folder and a file name.
    return *guardPrograms(R"(C:\Program Files\Vamunet\Vamunet-Windows-Preview.exe)", '\\', ".exe",
                          R"(C:\Windows\System32\svchost.exe)");
}

GuardCondition appIs(GuardProgram program, const char* path) {
    return {GuardField::AppId, GuardMatch::Equal, GuardApp{program, path}};
}
GuardCondition equals(GuardField field, GuardValue value) {
    return {field, GuardMatch::Equal, std::move(value)};
}

TEST(GuardPrograms, HelpersSitInTheHostsFolder) {
    const GuardPrograms p = windowsPrograms();
    EXPECT_EQ(p.host, R"(C:\Program Files\Vamunet\Vamunet-Windows-Preview.exe)");
    EXPECT_EQ(p.core, R"(C:\Program Files\Vamunet\vamu-core.exe)");
    EXPECT_EQ(p.xray, R"(C:\Program Files\Vamunet\vamu-xray.exe)");
    EXPECT_EQ(p.awg, R"(C:\Program Files\Vamunet\vamu-awg.exe)");
    EXPECT_EQ(p.serviceHost, R"(C:\Windows\System32\svchost.exe)");

    // The same derivation with a slash, no suffix and no service host.
    const auto linux = guardPrograms("/opt/vamunet/vamunet", '/', "", "");
    ASSERT_TRUE(linux);
    EXPECT_EQ(linux->awg, "/opt/vamunet/vamu-awg");
}

TEST(GuardPrograms, APathWithoutFolderGivesNothing) {
    EXPECT_FALSE(guardPrograms("host.exe", '\\', ".exe", "x"));
    // Here there is a folder but no file name after the last separator, which is refused as well.
    EXPECT_FALSE(guardPrograms(R"(C:\folder\)", '\\', ".exe", "x"));
    EXPECT_FALSE(guardPrograms("", '/', "", ""));
}

// The whole list, filter by filter, for both layers.
TEST(GuardFilters, NinePerLayerInTableOrder) {
    const auto filters = guardFilters(windowsPrograms());
    ASSERT_EQ(filters.size(), 18u);
    const char* svchost = R"(C:\Windows\System32\svchost.exe)";
    for (int family = 0; family < 2; ++family) {
        const bool v4 = family == 0;
        const GuardLayer layer = v4 ? GuardLayer::ConnectV4 : GuardLayer::ConnectV6;
        const std::vector<std::vector<GuardCondition>> expected = {
            {{GuardField::Flags, GuardMatch::FlagsAllSet, std::uint32_t{1}}},
            {v4 ? equals(GuardField::LocalAddress, std::uint32_t{0xAC1E4C01})
                : equals(GuardField::LocalAddress,
                         std::array<std::uint8_t, 16>{0xfd, 0x72, 0x76, 0x61, 0x6d, 0x75, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 1})},
            {appIs(GuardProgram::Host, R"(C:\Program Files\Vamunet\Vamunet-Windows-Preview.exe)")},
            {appIs(GuardProgram::Core, R"(C:\Program Files\Vamunet\vamu-core.exe)")},
            {appIs(GuardProgram::Xray, R"(C:\Program Files\Vamunet\vamu-xray.exe)")},
            {appIs(GuardProgram::Awg, R"(C:\Program Files\Vamunet\vamu-awg.exe)")},
            {appIs(GuardProgram::ServiceHost, svchost),
             equals(GuardField::RemotePort, std::uint16_t{53})},
            {appIs(GuardProgram::ServiceHost, svchost),
             equals(GuardField::RemotePort, std::uint16_t(v4 ? 67 : 547)),
             equals(GuardField::LocalPort, std::uint16_t(v4 ? 68 : 546)),
             equals(GuardField::Protocol, std::uint8_t{17})},
            {},
        };
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The IPv6 half starts at index 9, so its third filter, i = 2, is at 11.
            const GuardFilter& f = filters[family * 9 + i];
            SCOPED_TRACE(testing::Message() << (v4 ? "IPv4" : "IPv6") << " filter " << i + 1);
            EXPECT_EQ(f.layer, layer);
            const bool block = i == 8;
            EXPECT_EQ(f.action, block ? GuardAction::Block : GuardAction::Permit);
            EXPECT_EQ(f.weight, block ? 1 : 12);
            EXPECT_EQ(f.conditions, expected[i]);
        }
    }
}

TEST(GuardFilters, ValueKindsMatchWhatTheFilteringPlatformExpects) {
    // Ports are 16-bit, the protocol 8-bit and the flags and IPv4 address 32-bit values: a wrong
    // width would be refused by the filtering engine and fail every raise.
    const auto filters = guardFilters(windowsPrograms());
    // Index 7 is the IPv4 DHCP filter. Its condition 0 names the program, so the ports and the
    // protocol start at 1.
    const auto& dhcp = filters[7].conditions;
    EXPECT_TRUE(std::holds_alternative<std::uint16_t>(dhcp[1].value));
    EXPECT_TRUE(std::holds_alternative<std::uint16_t>(dhcp[2].value));
    EXPECT_TRUE(std::holds_alternative<std::uint8_t>(dhcp[3].value));
    EXPECT_TRUE(std::holds_alternative<std::uint32_t>(filters[0].conditions[0].value));
    EXPECT_TRUE(std::holds_alternative<std::uint32_t>(filters[1].conditions[0].value));
}

}  // namespace
}  // namespace vamu::host
