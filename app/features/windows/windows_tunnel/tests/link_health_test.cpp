/*
 * Checks the steps from probe results to a decision about a running tunnel. checkLink sums up
 * several probes as one LinkHealth, TunnelContinuity turns a series of those into an action, and
 * UplinkWatch decides when a newly seen uplink counts as a change. Each is fed by hand, with plain
 * values or a scripted probe, so no network is needed.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/features/windows/windows_tunnel/link_health.h"
#include "testing/run.h"

namespace vamu {
namespace {

TEST(TunnelContinuity, OneFailureThenAGoodCheckKeepsTheTunnel) {
    TunnelContinuity c;
    EXPECT_EQ(c.observe(0, LinkHealth::offline), LinkAction::confirm);
    EXPECT_TRUE(c.confirming);
    EXPECT_EQ(c.observe(0, LinkHealth::online), LinkAction::keep);
    EXPECT_EQ(c.failures, 0);
    EXPECT_FALSE(c.confirming);
}

TEST(TunnelContinuity, TwoFailuresAreFailoverOrRebindAfterAnUplinkChange) {
    TunnelContinuity plain;
    plain.observe(0, LinkHealth::offline);
    EXPECT_EQ(plain.observe(0, LinkHealth::offline), LinkAction::failover);

    TunnelContinuity moved;
    // The first argument of observe must match the number of changed() calls so far, hence 1 from
    // here on. The change also makes two failures end in rebind instead of failover.
    moved.changed();
    EXPECT_TRUE(moved.confirming);
    EXPECT_EQ(moved.observe(1, LinkHealth::offline), LinkAction::confirm);
    EXPECT_EQ(moved.observe(1, LinkHealth::offline), LinkAction::rebind);
}

TEST(TunnelContinuity, AResultFromBeforeAnUplinkChangeIsStale) {
    TunnelContinuity c;
    c.observe(0, LinkHealth::offline);
    // This drops the failure counted just before, and the stale result adds none, so failures is 0
    // below.
    c.changed();
    EXPECT_EQ(c.observe(0, LinkHealth::offline), LinkAction::stale);
    EXPECT_EQ(c.failures, 0);
    EXPECT_TRUE(c.confirming) << "a stale result changes nothing";
    EXPECT_EQ(c.observe(1, LinkHealth::needsIPv4), LinkAction::keep);
}

TEST(UplinkWatch, ANewUplinkCountsOnlyWhenSeenTwiceInARow) {
    using D = std::optional<std::string>;
    // Each entry of changes answers the look at the same index. In A, B, B the second B reports; a
    // nullopt between two Bs breaks the row; an empty string counts as a value; the first value
    // after a nullopt start is only the baseline.
    struct Case {
        std::vector<D> seen;
        std::vector<bool> changes;
    } cases[] = {
        {{"A", "B", "A"}, {false, false, false}},
        {{"A", "B", "B"}, {false, false, true}},
        {{"A", "B", std::nullopt, "B"}, {false, false, false, false}},
        {{"A", "", ""}, {false, false, true}},
        {{std::nullopt, "A", "A"}, {false, false, false}},
    };
    for (const auto& c : cases) {
        UplinkWatch w;
        for (std::size_t i = 0; i < c.seen.size(); ++i) {
            EXPECT_EQ(w.observe(c.seen[i]), c.changes[i]) << "step " << i;
        }
    }
}

// Probes answer from a table of (url, ipv4) -> success; unknown ones fail.
Probe scripted(std::map<std::pair<std::string, bool>, bool> answers, int* calls) {
    // A coroutine lambda reads its captures through the lambda object, so the Probe must live
    // until its task has ended.
    return [answers = std::move(answers), calls](std::string url, int, bool v4) -> async::Task<bool> {
        ++*calls;
        auto it = answers.find({url, v4});
        co_return it != answers.end() && it->second;
    };
}

TEST(CheckLink, OutcomesFromWhichProbesAnswer) {
    const ProbeUrls urls{"https://p/generate_204", "https://page/", "https://cdn/cdn-cgi/trace"};
    struct Case {
        const char* name;
        std::map<std::pair<std::string, bool>, bool> answers;
        bool ipv4Only;
        LinkHealth expected;
    } cases[] = {
        {"quick probe", {{{urls.page, false}, true}}, false, LinkHealth::online},
        {"only the trace", {{{urls.trace, false}, true}}, false, LinkHealth::online},
        {"only over IPv4", {{{urls.probe204, true}, true}}, false, LinkHealth::needsIPv4},
        {"IPv4 already forced", {{{urls.probe204, false}, true}}, true, LinkHealth::offline},
        {"nothing", {}, false, LinkHealth::offline},
    };
    for (auto& c : cases) {
        int calls = 0;
        const Probe probe = scripted(c.answers, &calls);
        EXPECT_EQ(testing::run(checkLink(probe, urls, c.ipv4Only)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vamu
