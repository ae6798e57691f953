/*
 * Checks the rules that choose what follows a failed connection. classifyStartFailure turns a
 * socket code into a reason and a wish to rotate, RecoveryPolicy decides whether a rotating
 * failure really moves on, and nextServer picks the target. recoveryDelay sets the wait, which
 * retryStatus puts into words. All are called directly with plain values, so no time passes.
 */
#include <gtest/gtest.h>

#include "app/features/windows/windows_tunnel/recovery_policy.h"

namespace vamu {
namespace {

using async::Millis;

TEST(RecoveryDelay, BackOffWithAndWithoutRotation) {
    // The index is the attempt number. Rotation shortens only the first two waits, to 300 ms; from
    // attempt 2 both lists agree, and from attempt 4 the wait stays at 10000 ms.
    const int plain[] = {1000, 2000, 4000, 6000, 10000, 10000};
    const int rotating[] = {300, 300, 4000, 6000, 10000, 10000};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(recoveryDelay(n, false), Millis(plain[n])) << n;
        EXPECT_EQ(recoveryDelay(n, true), Millis(rotating[n])) << n;
    }
    // Attempts outside the table are clamped: -3 gets the first wait and 99 the last.
    EXPECT_EQ(retrySeconds(-3), 1);
    EXPECT_EQ(retrySeconds(99), 10);
}

// The rotation rule as a table: the policy before a rotating failure, its answer, and the
// policy after. Only every second such failure moves on, and a move also clears IPv4-only; the
// controller's composition of it with the back-off and the server list is a lifecycle story.
TEST(RecoveryPolicy, RotateAfterFailureTable) {
    struct Row {
        int failures;
        bool ipv4Only;
        bool rotates;
        int failuresAfter;
        bool ipv4OnlyAfter;
    } rows[] = {
        {0, false, false, 1, false},
        {0, true, false, 1, true},
        {1, false, true, 0, false},
        {1, true, true, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.failures << (r.ipv4Only ? " ipv4Only" : ""));
        RecoveryPolicy policy;
        policy.failures = r.failures;
        policy.ipv4Only = r.ipv4Only;
        EXPECT_EQ(policy.rotateAfterFailure(), r.rotates);
        EXPECT_EQ(policy.failures, r.failuresAfter);
        EXPECT_EQ(policy.ipv4Only, r.ipv4OnlyAfter);
    }
    RecoveryPolicy reset;
    reset.failures = 1;
    reset.ipv4Only = true;
    reset.reset();
    EXPECT_EQ(reset.failures, 0);
    EXPECT_FALSE(reset.ipv4Only);
}

TEST(RecoveryPolicy, NextServerWrapsAndStartsAtTheFirstForAnUnknownId) {
    const std::vector<std::string> eligible{"a", "b", "c"};
    EXPECT_EQ(nextServer(eligible, std::string("c")), "a");
    EXPECT_EQ(nextServer(eligible, std::string("zz")), "a");
    EXPECT_EQ(nextServer(eligible, std::nullopt), "a");
    // The only eligible server is already the current one, so there is nowhere to move and the
    // answer is nullopt, not the same id.
    EXPECT_EQ(nextServer({"only"}, std::string("only")), std::nullopt);
}

TEST(StartFailure, SocketCodesChooseTheReasonAndRotation) {
    // Socket codes have different numbers on Windows and Linux, so the cases take them from here
    // and not from literals.
    const SocketErrors& e = socketErrors();
    // Without a session nothing rotates. With one, the four "Waiting for network" codes still stay
    // on the server, while an unknown code such as 12345 is handled like no code at all.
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
    // 300 ms is less than a whole second, so there is no countdown, and the reason is left out
    // too.
    EXPECT_EQ(retryStatus("Engine stopped", Millis(300)), "Reconnecting…");
    EXPECT_EQ(retryStatus("Connection failed", Millis(10000)), "Connection failed · Retrying in 10s");
}

}  // namespace
}  // namespace vamu
