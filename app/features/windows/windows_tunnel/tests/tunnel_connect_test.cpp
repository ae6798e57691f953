// The connect sequence against the scripted host, the local service, the stand-in engine and
// the system's curl.

#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"

namespace vamu::tunnel {
namespace {

using ConnectTest = LifecycleTest;

TEST_F(ConnectTest, ACleanConnectReachesConnectedAndReportsUsageAtTicksOneFiveAndTen) {
    Tunnel& t = start();
    EXPECT_EQ(t.serverId, "s1");
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_EQ(t.trayState, "online");
    EXPECT_EQ(t.state(), ConnectionState::Connected);

    const auto connects = requestsTo("/api/app/server/connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].method, "POST");
    const Json asked = Json::parse(connects[0].body);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.begin().key(), "hwid");
    EXPECT_EQ(std::next(asked.begin()).key(), "serverId");
    EXPECT_EQ(asked["hwid"], t.hwid);
    EXPECT_EQ(asked["serverId"], "s1");

    // The probe's route-health report, with the probe's time.
    ASSERT_TRUE(drive([&] { return requestsTo("/api/app/server/route-health").size() == 1; }));
    const Json health = bodiesTo("/api/app/server/route-health")[0];
    EXPECT_EQ(health["success"], true);
    EXPECT_GE(health["latencyMs"].get<int>(), 1);
    EXPECT_EQ(health["serverId"], "s1");

    // Preferences were saved with the connected server.
    QFile prefs(folder_ + "/preferences.json");
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(prefs.readAll().toStdString())["server"], "s1");

    runTicks(1);
    EXPECT_EQ(bodiesTo("/api/app/usage/report").size(), 1u);
    runTicks(4);
    EXPECT_EQ(bodiesTo("/api/app/usage/report").size(), 1u);
    runTicks(5);
    EXPECT_EQ(bodiesTo("/api/app/usage/report").size(), 2u);
    runTicks(10);
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_EQ(usage.size(), 3u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : usage[2].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"hwid", "sessionId", "downloadedBytes",
                                              "uploadedBytes", "durationSeconds", "finished"}));
    EXPECT_EQ(usage[2]["sessionId"], "demo-session-1");
    EXPECT_EQ(usage[2]["finished"], false);
    EXPECT_GT(usage[2]["downloadedBytes"].get<std::int64_t>(),
              usage[0]["downloadedBytes"].get<std::int64_t>()) << "totals are cumulative";
    EXPECT_GE(usage[2]["durationSeconds"].get<int>(), 19);
    EXPECT_TRUE(t.status.startsWith("Connected · ↓ ")) << t.status.toStdString();
    EXPECT_EQ(trayStates(), (std::vector<std::string>{"waiting", "online"}));
}

}  // namespace
}  // namespace vamu::tunnel
