// Latency passes with scripted probes: queue order, four probes in flight, results dropped for
// older passes and older records, and re-ranking only while no connection is wanted.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>

#include "app/core/async/completer.h"
#include "app/features/windows/windows_tunnel/tests/host_uplink.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "testing/fake_host.h"
#include "testing/run.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;

// Probes that wait until the test answers them, in the order they were started.
struct ScriptedProbes {
    // Shared between the queue and the suspended probe, so the completer outlives its removal from
    // the queue while the probe resumes.
    struct Pending {
        std::string id;
        std::optional<QHostAddress> source;
        async::Completer<std::optional<int>> answer;
    };
    std::deque<std::shared_ptr<Pending>> pending;
    // Only grows: ids stay here after their probes are answered, so its size counts all probes
    // started, over every pass.
    std::vector<std::string> started;
    int inFlight = 0;
    int maxInFlight = 0;

    auto probe() {
        // The coroutine reaches this object through the closure's captured pointer, also after it
        // resumes, so the closure must outlive every suspended probe. The controller and these
        // probes therefore have to stay alive until the last answer is taken up.
        return [this](ServerRecord r, std::optional<QHostAddress> source,
                      std::function<bool()>) -> async::Task<std::optional<int>> {
            auto p = std::make_shared<Pending>();
            p->id = (*r)["id"];
            p->source = source;
            started.push_back(p->id);
            pending.push_back(p);
            // Counted before the wait, so the peak includes the probe being started; the count
            // falls only once the answered coroutine has resumed.
            maxInFlight = std::max(maxInFlight, ++inFlight);
            auto result = co_await p->answer.wait();
            --inFlight;
            co_return result;
        };
    }
    // Answers the oldest waiting probe.
    void answer(std::optional<int> ms) {
        // A failed assertion here returns from this helper only, not from the calling test, so
        // callers wait for a pending probe first.
        ASSERT_FALSE(pending.empty());
        auto p = pending.front();
        pending.pop_front();
        p->answer.complete(ms);
    }
};

// Each call allocates a new record: two calls with the same arguments give equal contents at
// different addresses.
ServerRecord server(const std::string& id, const std::string& name) {
    return std::make_shared<const Json>(
        Json{{"id", id}, {"name", name}, {"protocol", "VMESS"}, {"hostname", "h"}, {"port", 1}});
}

std::vector<std::string> ids(const ServerList& list) {
    std::vector<std::string> out;
    for (const auto& r : list) {
        out.push_back((*r)["id"]);
    }
    return out;
}

// Members are destroyed in reverse order: the controller goes first, while the probes, channel and
// host it was given still exist.
class TunnelLatencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.answer("defaultUplink", channel::Success{hostUplink(7, "192.0.2.1", "192.0.2.44")});
        TunnelSetup s;
        s.hostReady = true;
        s.host = &channel_;
        s.folder = dir_.path();
        s.probe = probes_.probe();
        tunnel_ = std::make_unique<Tunnel>(std::move(s));
        for (int i = 0; i < 10; ++i) {
            // Names run against the ids, s0 with n9 down to s9 with n0, so sorting by name would
            // visibly reverse the list.
            fieldsOf(*tunnel_).servers.push_back(
                server("s" + std::to_string(i), "n" + std::to_string(9 - i)));
        }
        // The selected record sits at index 7, so seeing it probed first cannot be an accident of
        // list order.
        fieldsOf(*tunnel_).serverId = "s7";
    }
    void TearDown() override {
        // Let every worker run to its end before the controller goes.
        while (!probes_.pending.empty()) {
            probes_.answer(std::nullopt);
        }
        testing::spinUntil([&] { return !tunnel_->fields().measuring; }, std::chrono::seconds(2));
    }

    QTemporaryDir dir_;
    testing::FakeHost host_;
    channel::MethodChannel channel_{host_.appMessenger(), testing::FakeHost::kChannel};
    ScriptedProbes probes_;
    std::unique_ptr<Tunnel> tunnel_;
};

TEST_F(TunnelLatencyTest, SelectedFirstFourAtATimeThenReranked) {
    Tunnel& t = *tunnel_;
    async::spawn(t.measure());
    EXPECT_TRUE(t.fields().measuring);
    ASSERT_TRUE(testing::spinUntil([&] { return probes_.started.size() == 4; }));
    EXPECT_EQ(probes_.started, (std::vector<std::string>{"s7", "s0", "s1", "s2"}));
    EXPECT_EQ(probes_.pending.front()->source->toString().toStdString(), "192.0.2.44");
    int ms = 50;
    // The queue may be empty for a moment between an answer and the next start, so the loop also
    // counts starts before it ends.
    while (!probes_.pending.empty() || probes_.started.size() < 10) {
        ASSERT_TRUE(testing::spinUntil([&] { return !probes_.pending.empty(); }));
        // s7 gets 50, s0 gets 49, and so on down to 41 for the tenth probe.
        probes_.answer(ms--);
    }
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().measuring; }));
    EXPECT_EQ(probes_.maxInFlight, 4);
    EXPECT_EQ(probes_.started.size(), 10u);
    EXPECT_EQ(t.fields().latencyMs.at("s7"), 50);
    // Answered in start order with falling times: the last started is now the fastest.
    EXPECT_EQ(ids(t.fields().servers).front(), probes_.started.back());
    EXPECT_EQ(ids(t.fields().servers).back(), "s7");
}

TEST_F(TunnelLatencyTest, OrderStaysWhileAConnectionIsWantedAndStaleResultsAreDropped) {
    Tunnel& t = *tunnel_;
    fieldsOf(t).wantConnected = true;
    // s7 is at index 7 here and later gets the lowest time, 10 against 20, so a re-ranking would
    // show.
    const auto before = ids(t.fields().servers);
    async::spawn(t.measure());
    ASSERT_TRUE(testing::spinUntil([&] { return probes_.started.size() == 4; }));
    // A new catalogue replaces s0's record by an equal one: its old measurement is dropped.
    fieldsOf(t).servers[0] = server("s0", "n9");
    probes_.answer(10);  // s7
    probes_.answer(11);  // s0, old record
    while (!probes_.pending.empty() || probes_.started.size() < 10) {
        ASSERT_TRUE(testing::spinUntil([&] { return !probes_.pending.empty(); }));
        probes_.answer(20);
    }
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().measuring; }));
    EXPECT_EQ(ids(t.fields().servers), before);
    EXPECT_EQ(t.fields().latencyMs.at("s7"), 10);
    // The new s0 has the same id and contents as the measured one, so a match by id or by value
    // would have stored 11.
    EXPECT_EQ(t.fields().latencyMs.count("s0"), 0u);
}

TEST_F(TunnelLatencyTest, ANewPassReplacesTheOldOne) {
    Tunnel& t = *tunnel_;
    async::spawn(t.measure());
    ASSERT_TRUE(testing::spinUntil([&] { return probes_.started.size() == 4; }));
    async::spawn(t.measure());
    // Four more start while the first four still wait: the limit of four holds per pass, not
    // across passes.
    ASSERT_TRUE(testing::spinUntil([&] { return probes_.started.size() == 8; }));
    // The first pass's four answers arrive late and are dropped; its workers stop.
    for (int i = 0; i < 4; ++i) {
        probes_.answer(5);
    }
    testing::runUntilIdle();
    EXPECT_TRUE(t.fields().latencyMs.empty());
    EXPECT_TRUE(t.fields().measuring);
    // Still 8: the old workers took no further record after their late answers.
    EXPECT_EQ(probes_.started.size(), 8u);
    while (!probes_.pending.empty() || probes_.started.size() < 14) {
        ASSERT_TRUE(testing::spinUntil([&] { return !probes_.pending.empty(); }));
        probes_.answer(30);
    }
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().measuring; }));
    // Four from the replaced pass and ten from the new one.
    EXPECT_EQ(probes_.started.size(), 14u);  // each record once per pass
    EXPECT_EQ(t.fields().latencyMs.size(), 10u);
}

TEST_F(TunnelLatencyTest, WithoutASourceNothingIsProbedWhileTunneling) {
    // Replaces the uplink answer given in the set-up, so the pass gets no source address.
    host_.answer("defaultUplink", channel::ErrorReply{"uplink", "no route table"});
    Tunnel& t = *tunnel_;
    fieldsOf(t).wantConnected = true;
    async::spawn(t.measure());
    // The first test shows the flag is already set when spawn returns, so this waits for the pass
    // to end rather than passing before it began.
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().measuring; }));
    EXPECT_TRUE(probes_.started.empty());
}

}  // namespace
}  // namespace vamu::tunnel
