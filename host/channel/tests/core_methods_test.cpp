/*
 * Drives the core methods from the app's end of an in-process channel, with facilities that only
 * record calls or return fixture members. Tests set those members and the shared host state, make
 * calls, then compare replies, flags and recorded calls. Most go through the fixture's call(),
 * which runs one request to its reply. The exit and notification tests instead spin the loop
 * themselves, because what they check happens outside a single request.
 */
#include <gtest/gtest.h>

#include "host/channel/core_methods.h"
#include "host/channel/tests/channel_fixture.h"

namespace vamu::host {
namespace {

using channel::Value;

class CoreMethodsTest : public testing::HostChannelTest {
protected:
    // The lambdas capture this and read the members when called, so a test can change an outcome
    // after registration.
    CoreMethodsTest() {
        addCoreMethods(host_, CoreFacilities{
                                  .isElevated = [this] { return elevated_; },
                                  .containChildren =
                                      [this] {
                                          ++containCalls_;
                                          return containOk_;
                                      },
                                  .setStartAtLogon =
                                      [this](bool enabled) {
                                          startupCalls_.push_back(enabled);
                                          return true;
                                      },
                                  .pickImage = [this] { return picked_; },
                                  .hideWindow = [this] { ++hides_; },
                                  .destroyWindow = [this] { destroyed_ = true; },
                                  .trayStateChanged =
                                      [this](bool balloon) { balloons_.push_back(balloon); },
                              });
    }

    // By default the host may start a tunnel; tests switch off one condition at a time.
    bool elevated_ = true;
    bool containOk_ = true;
    int containCalls_ = 0;
    std::vector<bool> startupCalls_;
    std::optional<std::string> picked_;
    int hides_ = 0;
    bool destroyed_ = false;
    std::vector<bool> balloons_;
};

TEST_F(CoreMethodsTest, HostInfoIsTheCompatibleMap) {
    EXPECT_EQ(call("getHostInfo"), Value(channel::Map{{"schemaVersion", std::int32_t{1}},
                                                      {"architecture", "x64"},
                                                      {"vpnAvailable", false}}));
}

TEST_F(CoreMethodsTest, NamesAreExactAndUnknownOnesAreNotImplemented) {
    // Near misses in case and a trailing space, then a name that only the host sends, then the
    // empty name.
    for (const char* name : {"GetHostInfo", "gethostinfo", "getHostInfo ", "connect", ""}) {
        EXPECT_THROW(call(name), channel::NotImplementedError) << name;
    }
}

TEST_F(CoreMethodsTest, CanStartTunnelIsWorkedOutOnceAndKept) {
    containOk_ = false;
    EXPECT_EQ(call("canStartTunnel"), Value(false));
    // Containment would succeed from here on, so a reply of true would betray a second attempt.
    containOk_ = true;
    EXPECT_EQ(call("canStartTunnel"), Value(false)) << "a failed job is not retried";
    EXPECT_EQ(containCalls_, 1);
}

TEST_F(CoreMethodsTest, AnUnelevatedHostNeverBuildsTheJob) {
    elevated_ = false;
    EXPECT_EQ(call("canStartTunnel"), Value(false));
    // The elevation check comes first and short-circuits, so containChildren is not reached.
    EXPECT_EQ(containCalls_, 0);
}

TEST_F(CoreMethodsTest, StateSetsTheFlagsAndAsksForABalloonOnlyWhenOnlineChanges) {
    // The steps share one state and their order matters, since a balloon depends on the step
    // before. "odd" after "online" turns online from true to false and asks for one, while the
    // last "off" changes only the active flag and does not.
    struct Step {
        const char* state;
        bool online, active, balloon;
    } steps[] = {
        {"off", false, false, false},    {"waiting", false, true, false},
        {"online", true, true, true},    {"online", true, true, false},
        {"odd", false, true, true},      {"off", false, false, false},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(call("state", Value(s.state)), Value()) << s.state;
        EXPECT_EQ(state_.tunnelOnline, s.online) << s.state;
        EXPECT_EQ(state_.tunnelActive, s.active) << s.state;
        EXPECT_EQ(balloons_.back(), s.balloon) << s.state;
    }
}

TEST_F(CoreMethodsTest, ArgumentsOfTheWrongKindGetAnErrorReply) {
    // No conversion takes place: neither the text "yes" nor the integer 1 counts as a bool.
    const std::pair<const char*, Value> cases[] = {
        {"state", Value(true)}, {"state", Value()}, {"startup", Value("yes")},
        {"startup", Value(std::int32_t{1})}};
    for (const auto& [method, argument] : cases) {
        EXPECT_EQ(errorOf(method, argument), "bad_argument")
            << method << " with " << channel::describe(argument);
    }
    // The argument is checked before any facility is called, so nothing was recorded.
    EXPECT_TRUE(startupCalls_.empty());
    EXPECT_TRUE(balloons_.empty());
}

TEST_F(CoreMethodsTest, StartupPassesTheWishAndRepliesTheOutcome) {
    EXPECT_EQ(call("startup", Value(true)), Value(true));
    EXPECT_EQ(call("startup", Value(false)), Value(true));
    EXPECT_EQ(startupCalls_, (std::vector<bool>{true, false}));
}

TEST_F(CoreMethodsTest, PickImageRepliesNullWhenCancelledAndThePathOtherwise) {
    // picked_ is still empty here, which stands for a cancelled dialog and gives a null reply, not
    // an error.
    EXPECT_EQ(call("pickImage"), Value());
    picked_ = "/home/u/a b.png";
    EXPECT_EQ(call("pickImage"), Value("/home/u/a b.png"));
}

TEST_F(CoreMethodsTest, HideOnlyHidesWhileATrayIconIsShown) {
    EXPECT_EQ(call("hide"), Value());
    EXPECT_EQ(hides_, 0);
    // The flag copies iconShown, so a hide request without an icon leaves it false.
    EXPECT_FALSE(state_.hiddenByApp);
    state_.iconShown = true;
    call("hide");
    EXPECT_EQ(hides_, 1);
    EXPECT_TRUE(state_.hiddenByApp);
}

TEST_F(CoreMethodsTest, ExitIsAnsweredBeforeTheWindowGoesAndLaterCallsAreUnanswered) {
    std::optional<bool> destroyedWhenAnswered;
    std::optional<channel::Reply> reply;
    // Sent on the raw messenger so that the callback can note destroyed_ at the moment the reply
    // arrives, which call() could not show.
    pair_.app().send(kChannelName, channel::encodeCall({"exit", Value()}), [&](QByteArray bytes) {
        destroyedWhenAnswered = destroyed_;
        reply = channel::decodeReply(bytes);
    });
    // The window goes two posted tasks after the method runs, so the loop has to turn until then.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return destroyed_; }));
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(std::holds_alternative<channel::Success>(*reply));
    // An optional compared with false: a callback that never ran would fail here as well.
    EXPECT_EQ(destroyedWhenAnswered, false);
    // close() ran just before destroyWindow, so even a registered name is no longer answered.
    EXPECT_THROW(call("getHostInfo"), channel::NotImplementedError)
        << "the channel is closed with the window";
}

TEST_F(CoreMethodsTest, HostCallsReachTheAppWithANullArgument) {
    std::vector<std::pair<std::string, Value>> received;
    app_.setCallHandler([&](const channel::MethodCall& c) -> channel::Reply {
        received.emplace_back(c.method, c.argument);
        return channel::Success{};
    });
    for (const char* m : {"resume", "connect", "disconnect", "quit"}) {
        host_.send(m);
    }
    // send() gives no sign of delivery, so the test spins until all four calls have arrived.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return received.size() == 4; }));
    // The first and last names show that the calls kept their order.
    EXPECT_EQ(received[0].first, "resume");
    EXPECT_EQ(received[3].first, "quit");
    for (const auto& r : received) {
        EXPECT_TRUE(r.second.isNull());
    }
}

}  // namespace
}  // namespace vamu::host
