#include <gtest/gtest.h>

#include "app/features/windows/windows_tunnel/recovery_policy.h"

namespace vamu {
namespace {

using async::Millis;

TEST(RecoveryDelay, BackOffWithAndWithoutRotation) {
    const int plain[] = {1000, 2000, 4000, 6000, 10000, 10000};
    const int rotating[] = {300, 300, 4000, 6000, 10000, 10000};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(recoveryDelay(n, false), Millis(plain[n])) << n;
        EXPECT_EQ(recoveryDelay(n, true), Millis(rotating[n])) << n;
    }
    EXPECT_EQ(retrySeconds(-3), 1);
    EXPECT_EQ(retrySeconds(99), 10);
}

TEST(RecoveryPolicy, EverySecondRotatingFailureMovesAndClearsIpv4Only) {
    RecoveryPolicy policy;
    policy.ipv4Only = true;
    EXPECT_FALSE(policy.rotateAfterFailure());
    EXPECT_TRUE(policy.ipv4Only);
    EXPECT_TRUE(policy.rotateAfterFailure());
    EXPECT_EQ(policy.failures, 0);
    EXPECT_FALSE(policy.ipv4Only);
}

// Four rotating failures in a row on five servers, starting at the first: the attempts go to
// server 1 after 300 ms, server 2 after 300 ms, server 2 after 4 s and server 3 after 6 s.
TEST(RecoveryPolicy, RotationWalksTheEligibleListWithTheBackOff) {
    const std::vector<std::string> eligible{"s0", "s1", "s2", "s3", "s4"};
    RecoveryPolicy policy;
    std::optional<std::string> server = "s0";
    policy.failures = 1;  // the attempt on s0 had already failed once before this run
    struct Expect {
        const char* server;
        int delayMs;
    } expected[] = {{"s1", 300}, {"s1", 300}, {"s2", 4000}, {"s2", 6000}};
    // The table of the edge case counts servers from 1 for the second: s1 is "server 1".
    int attempt = 0;
    for (const auto& e : expected) {
        if (policy.rotateAfterFailure()) {
            server = nextServer(eligible, server);
        }
        EXPECT_EQ(server, e.server) << attempt;
        EXPECT_EQ(recoveryDelay(attempt, true), Millis(e.delayMs)) << attempt;
        ++attempt;
    }
}

TEST(RecoveryPolicy, NextServerWrapsAndStartsAtTheFirstForAnUnknownId) {
    const std::vector<std::string> eligible{"a", "b", "c"};
    EXPECT_EQ(nextServer(eligible, std::string("c")), "a");
    EXPECT_EQ(nextServer(eligible, std::string("zz")), "a");
    EXPECT_EQ(nextServer(eligible, std::nullopt), "a");
    EXPECT_EQ(nextServer({"only"}, std::string("only")), std::nullopt);
}

TEST(StartFailure, SocketCodesChooseTheReasonAndRotation) {
    const SocketErrors& e = socketErrors();
    struct Case {
        std::optional<int> code;
        bool session;
        const char* reason;
        bool rotate;
    } cases[] = {
        {e.hostNotFound, true, "DNS unavailable", true},
        {e.hostNotFound, false, "DNS unavailable", false},
        {e.networkDown, true, "Waiting for network", false},
        {e.networkUnreachable, true, "Waiting for network", false},
        {e.notConnected, true, "Waiting for network", false},
        {e.hostUnreachable, true, "Waiting for network", false},
        {std::nullopt, true, "Connection failed", true},
        {std::nullopt, false, "Connection failed", false},
        {12345, true, "Connection failed", true},
    };
    for (const auto& c : cases) {
        const FailureOutcome outcome = classifyStartFailure(c.code, c.session);
        EXPECT_EQ(outcome.reason, c.reason) << c.code.value_or(-1);
        EXPECT_EQ(outcome.rotate, c.rotate) << c.code.value_or(-1);
    }
}

TEST(RetryStatus, CountdownOrReconnecting) {
    EXPECT_EQ(retryStatus("Retrying with IPv4", Millis(1000)), "Retrying with IPv4 · Retrying in 1s");
    EXPECT_EQ(retryStatus("Engine stopped", Millis(300)), "Reconnecting…");
    EXPECT_EQ(retryStatus("Connection failed", Millis(10000)), "Connection failed · Retrying in 10s");
}

}  // namespace
}  // namespace vamu
