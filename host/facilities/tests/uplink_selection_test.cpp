/*
 * Checks address parsing, the tunnel name match, the descriptor format and the route choice on
 * hand-built values, so no system route table is read. Two small builders produce routes and
 * interfaces that qualify by default, and a case overrides just the property it is about. The
 * choice runs through a table of named snapshots, each compared with the descriptor text it should
 * give. The lambda closing the table derives the test names from the case names, so these must
 * stay distinct after the conversion.
 */
#include "host/facilities/uplink_selection.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cctype>

namespace vamu::host {
namespace {

constexpr IPv4Bytes kGateway = {192, 168, 1, 1};
constexpr IPv4Bytes kSource = {192, 168, 1, 23};

// A null `alias` stands for an alias that could not be read, which is not the same as an empty
// one.
UplinkInterface link(std::uint32_t metric, const char* alias = "Ethernet",
                     std::optional<IPv4Bytes> source = kSource, bool connected = true) {
    return UplinkInterface{connected, metric,
                           alias ? std::optional<std::string>(alias) : std::nullopt, source};
}

// Prefix length 0 and no loopback make the row a candidate. `metric` is the route's part alone;
// link() supplies the interface's part of the total.
UplinkRoute defaultRoute(std::uint32_t index, std::uint32_t metric, IPv4Bytes via = kGateway) {
    return UplinkRoute{index, 0, false, via, metric};
}

TEST(UplinkDescriptor, NextHopIsTheRawLittleEndianValue) {
    // 192 + 168 * 256 + 1 * 65536 + 1 * 16777216 = 16885952, the number the next expectation has
    // in the middle of the descriptor.
    EXPECT_EQ(rawIPv4Value(kGateway), 1u * (1u << 24) + 1u * (1u << 16) + 168u * (1u << 8) + 192u);
    EXPECT_EQ(uplinkDescriptor(12, kGateway, kSource), "12/16885952/192.168.1.23");
    // A next hop of zero keeps its place in the text as 0 instead of being left out.
    EXPECT_EQ(uplinkDescriptor(3, IPv4Bytes{}, IPv4Bytes{10, 0, 0, 2}), "3/0/10.0.0.2");
}

TEST(ParseDottedIPv4, AcceptsOnlyPlainDottedDecimal) {
    EXPECT_EQ(parseDottedIPv4("0.0.0.0"), (IPv4Bytes{0, 0, 0, 0}));
    EXPECT_EQ(parseDottedIPv4("255.255.255.255"), (IPv4Bytes{255, 255, 255, 255}));
    EXPECT_EQ(parseDottedIPv4("192.0.2.10"), (IPv4Bytes{192, 0, 2, 10}));
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", " 1.2.3.4", "01.2.3.4", "1..2.3",
          "1.2.3.-4", "1.2.3.4/24", "0x7f.0.0.1", "1234.1.1.1", "fd72::1", "vamunet"}) {
        EXPECT_FALSE(parseDottedIPv4(bad)) << bad;
    }
}

TEST(IsTunnelAlias, AnyLetterCaseButNothingElse) {
    for (const char* yes : {"Vamunet", "VAMUNET", "vamunet", "vAmUnEt"}) {
        EXPECT_TRUE(isTunnelAlias(yes)) << yes;
    }
    // These all differ in length from the seven letters of the tunnel name, so they are refused
    // before a letter is compared.
    for (const char* no : {"", "Vamunet 2", " Vamunet", "Vamune", "Ethernet"}) {
        EXPECT_FALSE(isTunnelAlias(no)) << no;
    }
}

struct SelectionCase {
    const char* name;
    UplinkSnapshot snapshot;
    std::string expected;
};

// Cases are shown by their name, not as raw bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class ChooseUplink : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ChooseUplink, Picks) {
    EXPECT_EQ(chooseUplink(GetParam().snapshot), GetParam().expected);
}

// Differs from kGateway, so the expected text tells the routes apart by next hop as well as by
// index.
const IPv4Bytes kOther = {10, 0, 0, 1};
const std::string kOn12 = "12/16885952/192.168.1.23";
const std::string kOn7 = "7/16777226/192.168.1.23";  // through 10.0.0.1

// In the first two cases 25 + 10 and 5 + 30 both make 35, so the list order decides; in the third
// 5 + 29 = 34 wins from second place. Where an alias or source is missing, the skipped rows total
// 0: had they counted as the best so far, the usable row with 50 would lose.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseUplink,
    ::testing::Values(
        SelectionCase{
            "equal totals: the first listed wins",
            {{defaultRoute(12, 25), defaultRoute(7, 5, kOther)}, {{12, link(10)}, {7, link(30)}}},
            kOn12},
        SelectionCase{
            "equal totals listed the other way",
            {{defaultRoute(7, 5, kOther), defaultRoute(12, 25)}, {{12, link(10)}, {7, link(30)}}},
            kOn7},
        SelectionCase{
            "strictly lower total wins",
            {{defaultRoute(12, 25), defaultRoute(7, 5, kOther)}, {{12, link(10)}, {7, link(29)}}},
            kOn7},
        // 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would beat 100.
        SelectionCase{"metric sum does not wrap",
                      {{defaultRoute(12, 100), defaultRoute(7, 0xFFFFFFFFu, kOther)},
                       {{12, link(0)}, {7, link(2)}}},
                      kOn12},
        SelectionCase{"the largest metrics still qualify",
                      {{defaultRoute(7, 0xFFFFFFFFu, kOther)}, {{7, link(0xFFFFFFFFu)}}},
                      kOn7},
        SelectionCase{
            "tunnel alias skipped in any case",
            {{defaultRoute(7, 0, kOther), defaultRoute(9, 0, kOther), defaultRoute(12, 50)},
             {{7, link(0, "VAMUNET")}, {9, link(0, "vamunet")}, {12, link(0)}}},
            "12/16885952/192.168.1.23"},
        SelectionCase{"disconnected interface skipped",
                      {{defaultRoute(7, 0, kOther), defaultRoute(12, 50)},
                       {{7, link(0, "Wi-Fi", kSource, false)}, {12, link(0)}}},
                      kOn12},
        SelectionCase{"unreadable interface skipped",
                      {{defaultRoute(7, 0, kOther), defaultRoute(12, 50)}, {{12, link(0)}}},
                      kOn12},
        SelectionCase{
            "unreadable alias or no source skips without taking the best metric",
            {{defaultRoute(7, 0, kOther), defaultRoute(9, 0, kOther), defaultRoute(12, 50)},
             {{7, link(0, nullptr)}, {9, link(0, "Wi-Fi", std::nullopt)}, {12, link(0)}}},
            kOn12},
        SelectionCase{"loopback and non-default routes are no candidates",
                      {{UplinkRoute{7, 0, true, kOther, 0}, UplinkRoute{9, 24, false, kOther, 0},
                        defaultRoute(12, 50)},
                       {{7, link(0)}, {9, link(0)}, {12, link(0)}}},
                      kOn12},
        SelectionCase{
            "no default route", {{UplinkRoute{9, 24, false, kOther, 0}}, {{9, link(0)}}}, ""},
        SelectionCase{"empty table", {}, ""}),
    [](const auto& info) {
        // GoogleTest wants letters, digits and underscores in these names, so "empty table"
        // becomes empty_table.
        std::string name;
        for (char c : std::string(info.param.name)) {
            // std::isalnum is undefined for negative values other than EOF, which a plain char can
            // hold, hence the cast.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
}  // namespace vamu::host
