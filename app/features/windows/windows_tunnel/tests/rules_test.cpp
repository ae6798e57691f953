// Preferences, event-log lines, catalogue rules, ranking and the ping readers.

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/connection_state.h"
#include "app/features/windows/windows_tunnel/event_log.h"
#include "app/features/windows/windows_tunnel/latency_rules.h"
#include "app/features/windows/windows_tunnel/ping_tool.h"
#include "app/features/windows/windows_tunnel/preferences.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;

TEST(PreferencesTest, FirstBadValueEndsTheRead) {
    struct Case {
        const char* text;
        Preferences expected;
    };
    // The cases pin the order of reading, whatever the order in the text: my and notice, then
    // theme, then the remaining flags, and server at the end. What was read before a bad value is
    // kept.
    Preferences full;
    full.burmese = true;
    full.notice = "hi";
    full.theme = 2;
    full.autoConnect = true;
    full.killSwitch = true;
    full.startWithWindows = true;
    full.startHidden = true;
    full.savedServerId = "s1";
    // A theme of 3 is out of range. my and notice are read earlier and survive, while auto and
    // killSwitch fall back to false although they stand first in the text.
    Preferences themeBad;
    themeBad.burmese = true;
    themeBad.notice = "hi";
    Preferences noticeBad;
    noticeBad.burmese = true;
    // server is read after everything else, so a number there costs only the saved id.
    Preferences serverBad = full;
    serverBad.savedServerId.reset();
    // A flag that is not a JSON boolean, such as "yes" or 1, reads as false without ending the
    // read, so killSwitch is still taken. A null theme or notice does not end it either.
    Preferences autoYes;
    autoYes.killSwitch = true;
    const Case cases[] = {
        {R"({"auto":true,"killSwitch":true,"my":true,"theme":2,"notice":"hi","start":true,"hidden":true,"server":"s1"})",
         full},
        {R"({"auto":true,"killSwitch":true,"my":true,"theme":3,"notice":"hi","start":true,"hidden":true,"server":"s1"})",
         themeBad},
        {R"({"my":true,"notice":5,"auto":true})", noticeBad},
        {R"({"auto":true,"killSwitch":true,"my":true,"theme":2,"notice":"hi","start":true,"hidden":true,"server":7})",
         serverBad},
        {R"({"auto":"yes","killSwitch":true})", autoYes},
        {R"({"auto":1,"killSwitch":true,"theme":null,"notice":null,"server":null})", autoYes},
        {"not json", Preferences{}},
        {"[true]", Preferences{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Preferences p = readPreferences(QByteArray(c.text));
        EXPECT_EQ(p.burmese, c.expected.burmese);
        EXPECT_EQ(p.notice, c.expected.notice);
        EXPECT_EQ(p.theme, c.expected.theme);
        EXPECT_EQ(p.autoConnect, c.expected.autoConnect);
        EXPECT_EQ(p.killSwitch, c.expected.killSwitch);
        EXPECT_EQ(p.startWithWindows, c.expected.startWithWindows);
        EXPECT_EQ(p.startHidden, c.expected.startHidden);
        EXPECT_EQ(p.savedServerId, c.expected.savedServerId);
    }
    EXPECT_FALSE(readPreferences(std::nullopt).autoConnect);
}

TEST(PreferencesTest, WrittenInFixedOrder) {
    Preferences p;
    p.theme = 1;
    p.notice = "n";
    // The whole text is compared, so the key order counts. The keys must stay the ones
    // readPreferences looks for, and no server is written as null.
    EXPECT_EQ(
        preferencesText(p, std::nullopt).toStdString(),
        R"({"auto":false,"killSwitch":false,"my":false,"theme":1,"notice":"n","start":false,"hidden":false,"server":null})");
    EXPECT_EQ(Json::parse(preferencesText(p, "abc").toStdString())["server"], "abc");
}

TEST(EventLineTest, MillisecondsAndMicrosecondsOnlyWhenNotZero) {
    using namespace std::chrono;
    const system_clock::time_point base{seconds(1735787045)};  // 2025-01-02T03:04:05Z
    EXPECT_EQ(eventLine(base + microseconds(678000), "online").toStdString(),
              "2025-01-02T03:04:05.678Z online\n");
    // 678009 microseconds leave 9 beyond the 678 milliseconds, so six digits are written. With
    // 678000 three are enough, and those three stay even when they are zero, as the .000 below
    // shows.
    EXPECT_EQ(eventLine(base + microseconds(678009), "x").toStdString(),
              "2025-01-02T03:04:05.678009Z x\n");
    EXPECT_EQ(eventLine(base, "Windows resumed").toStdString(),
              "2025-01-02T03:04:05.000Z Windows resumed\n");
}

// Keys in extra are added to the defaults or replace them, so a case can also change the protocol.
Json server(const std::string& id, const std::string& name, Json extra = Json::object()) {
    Json r = {{"id", id}, {"name", name}, {"protocol", "VLESS"}};
    r.update(extra);
    return r;
}

TEST(CatalogRulesTest, Compatibility) {
    // Only real booleans count: isOnline false rules a server out but the text "false" does not,
    // and candidate true does but 1 does not. Protocols are compared with case, so vless is
    // refused where VLESS is accepted.
    struct Case {
        Json extra;
        bool usable;
    } cases[] = {
        {Json::object(), true},
        {{{"isOnline", false}}, false},
        {{{"isOnline", "false"}}, true},
        {{{"candidate", true}}, false},
        {{{"candidate", 1}}, true},
        {{{"routeHealth", {{"state", "QUARANTINED"}}}}, false},
        {{{"routeHealth", {{"state", "DEGRADED"}}}}, false},
        {{{"routeHealth", {{"state", "OFFLINE"}}}}, false},
        {{{"routeHealth", {{"state", "HEALTHY"}}}}, true},
        {{{"protocol", "vless"}}, false},
        {{{"protocol", "WIREGUARD"}}, true},
        {{{"protocol", "TROJAN"}}, false},
        {{{"protocol", nullptr}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        EXPECT_EQ(compatible(server("a", "A", c.extra)), c.usable);
    }
}

TEST(CatalogRulesTest, PreviewLimits) {
    // The first three entries are each one character over a limit: 160 for a name, 80 for a
    // country, 128 for an id. A long name or id drops the row, as does an entry that is no object,
    // but a long country is only blanked.
    Json list = Json::array();
    list.push_back(server("a", std::string(161, 'n')));
    list.push_back(server("b", "B", {{"country", std::string(81, 'c')}}));
    list.push_back(server(std::string(129, 'i'), "C"));
    list.push_back(42);
    list.push_back(server("d", "D", {{"country", "MM"}}));
    // The list now has 505 entries. The five above use up five of the 500 places, skipped or not,
    // which leaves 495 for these: x0 to x494.
    for (int i = 0; i < 500; ++i) {
        list.push_back(server("x" + std::to_string(i), "X"));
    }
    const Json rows = serverPreview(list);
    ASSERT_EQ(rows.size(), 2u + 495u);  // 500 looked at, three of them skipped
    EXPECT_EQ(rows[0].dump(), R"({"id":"b","name":"B","country":""})");
    EXPECT_EQ(rows[1].dump(), R"({"id":"d","name":"D","country":"MM"})");
    EXPECT_EQ(rows.back()["id"], "x494");
    EXPECT_TRUE(serverPreview(Json::object()).empty());
    // Characters, not bytes: 160 Burmese letters are a usable name.
    std::string burmese;
    // Each letter takes three bytes in UTF-8, so the name is 480 bytes long but still exactly at
    // the limit of 160 characters.
    for (int i = 0; i < 160; ++i) {
        burmese += "\xe1\x80\x80";
    }
    EXPECT_EQ(serverPreview(Json::array({server("m", burmese)})).size(), 1u);
}

TEST(CatalogRulesTest, ServersListIsReadDefensively) {
    // A missing list is an empty catalogue, but a wrong type throws. One bad entry fails the whole
    // list here, unlike in serverPreview, which skips it.
    EXPECT_TRUE(catalogServers(Json::object()).empty());
    EXPECT_THROW(catalogServers({{"servers", "x"}}), FormatError);
    EXPECT_THROW(catalogServers({{"servers", {server("a", "A"), 1}}}), FormatError);
    EXPECT_EQ(catalogServers({{"servers", {server("a", "A")}}}).size(), 1u);
}

TEST(LatencyRulesTest, ExcludedAddresses) {
    for (const char* a :
         {"10.1.2.3", "100.64.0.1", "100.127.255.255", "127.0.0.1", "169.254.1.1", "0.1.2.3",
          "224.0.0.1", "255.255.255.255", "172.16.0.1", "172.31.255.1", "192.168.0.1"}) {
        EXPECT_FALSE(measurable(QHostAddress(QString::fromLatin1(a)))) << a;
    }
    for (const char* a : {"100.128.0.1", "100.63.255.255", "172.32.0.1", "198.18.0.1",
                          "203.0.113.9", "223.255.255.254", "11.0.0.1"}) {
        EXPECT_TRUE(measurable(QHostAddress(QString::fromLatin1(a)))) << a;
    }
}

TEST(LatencyRulesTest, RankingByScoreThenNameInCodeUnitOrder) {
    ServerList list;
    for (auto [id, name] : {std::pair{"1", "beta"},
                            {"2", "Zulu"},
                            {"3", "alpha"},
                            {"4", "Alpha"},
                            {"5", "slow"},
                            {"6", "fast"}}) {
        list.push_back(std::make_shared<const Json>(server(id, name)));
    }
    // This one is not compatible, so it must be missing from the order, although its name would
    // sort ahead of the other unmeasured ones.
    list.push_back(std::make_shared<const Json>(server("7", "AAA", {{"isOnline", false}})));
    // Servers 1 and 6 tie at 20, so the name decides: beta before fast. Server 5 follows with 300.
    // The unmeasured ones come last, as Alpha, Zulu, alpha, because capitals have lower code units
    // than small letters.
    const LatencyMap latency{{"5", 300}, {"6", 20}, {"1", 20}};
    std::vector<std::string> order;
    for (const auto& r : rankServers(list, latency)) {
        order.push_back((*r)["id"]);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1", "6", "5", "4", "2", "3"}));
}

TEST(PingOutputTest, BothDialects) {
    EXPECT_EQ(windowsPingMilliseconds("Reply from 203.0.113.5: bytes=32 time=14ms TTL=55\r\n"), 14);
    EXPECT_EQ(windowsPingMilliseconds("Reply from 203.0.113.5: bytes=32 time<1ms TTL=55\r\n"), 1);
    // The reader cannot depend on English words or on the case of TTL. The TTL itself is required,
    // though: the next line has a time but no TTL and gives nothing.
    EXPECT_EQ(windowsPingMilliseconds("Antwort von 203.0.113.5: Bytes=32 Zeit=7ms ttl=55"), 7);
    EXPECT_EQ(windowsPingMilliseconds("Reply from 203.0.113.5: bytes=32 time=14ms\r\n"),
              std::nullopt);
    EXPECT_EQ(windowsPingMilliseconds("Request timed out.\r\n"), std::nullopt);
    // 0.067 ms is raised to 1, as "<1ms" is above, while 14.9 ms is cut to 14 and not rounded.
    EXPECT_EQ(iputilsPingMilliseconds("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.067 ms\n"),
              1);
    EXPECT_EQ(iputilsPingMilliseconds("64 bytes from 198.18.0.9: icmp_seq=1 ttl=55 time=14.9 ms"),
              14);
    EXPECT_EQ(iputilsPingMilliseconds("1 packets transmitted, 0 received, 100% packet loss"),
              std::nullopt);
}

TEST(ConnectionStateTest, DerivedFromFlags) {
    // Flags that a case does not name keep their defaults, so cases with several flags show which
    // one wins: loadingServers, stopping and quitting each go before busy, and linkSuspect turns a
    // running engine from Connected into Checking.
    auto name = [](StateFlags f) { return stateName(connectionState(f)).toStdString(); };
    EXPECT_EQ(name({}), "Idle");
    EXPECT_EQ(name({.loadingServers = true, .busy = true}), "Loading");
    EXPECT_EQ(name({.busy = true, .wantConnected = true}), "Connecting");
    EXPECT_EQ(name({.engine = true}), "Connected");
    EXPECT_EQ(name({.engine = true, .linkSuspect = true}), "Checking");
    EXPECT_EQ(name({.wantConnected = true, .retryPending = true}), "Waiting to retry");
    EXPECT_EQ(name({.busy = true, .stopping = true, .wantConnected = true}), "Stopping");
    EXPECT_EQ(name({.quitting = true, .busy = true}), "Quitting");
}

}  // namespace
}  // namespace vamu::tunnel
