/*
 * Checks the nftables batch text that the guard's filters are translated into. The filters come
 * from guardPrograms through guardFilters, nftRuleset turns them into one batch, and rules() cuts
 * that down to the bare rules so that tests can compare them by position. Position matters because
 * the first verdict wins.
 */
#include "host/facilities/linux/nft_ruleset_linux.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vamu::host {
namespace {

std::vector<std::string> rules(const std::string& batch) {
    std::vector<std::string> out;
    std::istringstream in(batch);
    const std::string prefix = "add rule inet vamunet_guard connect ";
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 matches only at the start of the line, so the table and chain
        // lines are left out.
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line.substr(prefix.size()));
        }
    }
    return out;
}

std::vector<GuardFilter> linuxFilters() {
    return guardFilters(*guardPrograms("/opt/vamunet/vamunet", '/', "", ""));
}

TEST(NftRuleset, TranslatesEveryFilterPermitsFirst) {
    const auto batch = nftRuleset(linuxFilters(), NftIdentities{4242, {101, 102}});
    ASSERT_TRUE(batch);
    // A table with the owner flag belongs to the netlink socket that made it, and the kernel
    // removes it when that socket closes.
    EXPECT_EQ(batch->rfind("add table inet vamunet_guard { flags owner; ", 0), 0u) << *batch;
    const auto r = rules(*batch);
    const char* v4[] = {
        "meta nfproto ipv4 oif \"lo\" accept",
        "meta nfproto ipv4 oifname \"Vamunet\" ip saddr 172.30.76.1 accept",
        "meta nfproto ipv4 meta skgid 4242 accept comment \"host\"",
        "meta nfproto ipv4 meta skgid 4242 accept comment \"vamu-core\"",
        "meta nfproto ipv4 meta skgid 4242 accept comment \"vamu-xray\"",
        "meta nfproto ipv4 meta skgid 4242 accept comment \"vamu-awg\"",
        "meta nfproto ipv4 meta skuid { 101, 102 } meta l4proto { tcp, udp } th dport 53 accept "
        "comment \"system dns and dhcp\"",
        "meta nfproto ipv4 meta skuid { 101, 102 } th dport 67 th sport 68 meta l4proto 17 accept "
        "comment \"system dns and dhcp\"",
    };
    // Three rules that are not in the list come first; then the IPv4 and IPv6 permits; the
    // blocks last, because nftables stops at the first verdict where the filtering platform
    // weighs.
    ASSERT_EQ(r.size(), 3u + 16u + 2u);
    EXPECT_EQ(r[0], "ct state established,related accept");
    // Only a first SYN falls through to the later rules: SYN with ACK masks to both bits, which is
    // not syn, and is accepted.
    EXPECT_EQ(r[1], "meta l4proto tcp tcp flags & (syn | ack) != syn accept");
    EXPECT_NE(r[2].find("nd-neighbor-solicit"), std::string::npos);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(r[3 + i], v4[i]);
    }
    // The second IPv6 permit, 3 + 8 + 1, mirrors the IPv4 one at index 4.
    EXPECT_EQ(r[12], "meta nfproto ipv6 oifname \"Vamunet\" ip6 saddr fd72:7661:6d75::1 accept");
    EXPECT_NE(r[18].find("th dport 547 th sport 546 meta l4proto 17"), std::string::npos) << r[18];
    EXPECT_EQ(r[19], "meta nfproto ipv4 drop");
    EXPECT_EQ(r[20], "meta nfproto ipv6 drop");
}

TEST(NftRuleset, UnidentifiedSystemServicesGetNoRule) {
    const auto batch = nftRuleset(linuxFilters(), NftIdentities{4242, {}});
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->find("skuid"), std::string::npos);
    // Without service uids the two DNS and DHCP permits go in each family, so 16 becomes 12.
    EXPECT_EQ(rules(*batch).size(), 3u + 12u + 2u);
}

TEST(NftRuleset, RefusesWhatItCannotExpress) {
    auto filters = linuxFilters();
    // One condition value without a translation must refuse the whole batch, not just drop that
    // filter.
    filters[0].conditions[0].value = std::uint32_t{0x2};
    EXPECT_FALSE(nftRuleset(filters, NftIdentities{4242, {}}));
}

}  // namespace
}  // namespace vamu::host
