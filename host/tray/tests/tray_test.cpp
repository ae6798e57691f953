/*
 * Drives the tray logic through a real host channel and a fake shell that records what it is
 * asked. A "state" call enters the channel, updates the shared HostState and comes back through
 * trayStateChanged into putUp, while "hide" reaches the window only as a counter. The tests then
 * read the recorded requests, the menu texts, the state flags and the counters. Each test puts the
 * icon up first, since later steps depend on whether the shell accepted it.
 */
#include "host/tray/tray.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/channel/messenger.h"
#include "host/channel/core_methods.h"
#include "host/channel/host_channel.h"

namespace vamu::host {
namespace {

struct ShellRequest {
    std::string kind;  // "add", "modify" or "remove"
    TrayPicture picture;
};

// Requests are recorded before they are answered, so a refused add or modify still shows up in
// last(). The two accept flags may be flipped in the middle of a test to play a shell that starts
// or stops refusing.
class RecordingShell : public TrayShell {
public:
    bool add(const TrayPicture& picture) override {
        requests.push_back({"add", picture});
        return acceptAdd;
    }
    bool modify(const TrayPicture& picture) override {
        requests.push_back({"modify", picture});
        return acceptModify;
    }
    void remove() override { requests.push_back({"remove", {}}); }

    // Needs at least one recorded request, because back() on an empty vector is undefined.
    const ShellRequest& last() const { return requests.back(); }

    std::vector<ShellRequest> requests;
    bool acceptAdd = true;
    bool acceptModify = true;
};

// The tray as the host wires it: "state" from the channel refreshes it, its calls and window
// restores are recorded.
class TrayTest : public ::testing::Test {
protected:
    // The lambdas use counters declared after tray_, which is fine because the Tray constructor
    // only stores them and runs none.
    TrayTest()
        : channel_(messengers_.host(), state_),
          tray_(state_, shell_,
                Tray::Actions{.restoreWindow = [this] { ++restores_; },
                              .sendCall = [this](const std::string& m) { calls_.push_back(m); }}) {
        // Registered in the body, when tray_ already exists for trayStateChanged to call. The bool
        // passed on decides whether the refresh carries a balloon.
        addCoreMethods(channel_, CoreFacilities{
                                     .isElevated = [] { return false; },
                                     .containChildren = [] { return false; },
                                     .setStartAtLogon = [](bool) { return false; },
                                     .pickImage = [] { return std::nullopt; },
                                     .hideWindow = [this] { ++hides_; },
                                     .destroyWindow = [] {},
                                     .trayStateChanged = [this](bool b) { tray_.putUp(b); },
                                 });
    }

    // A failed assertion here leaves only this helper; the calling test goes on with its next
    // line.
    void call(const std::string& method, channel::Value argument = {}) {
        const channel::Reply reply = channel_.handle({method, std::move(argument)});
        ASSERT_TRUE(std::holds_alternative<channel::Success>(reply)) << method;
    }

    // Asks for the menu anew on each call, so the text follows the tunnel flag as it is now. A
    // missing command gives an empty string, which matches none of the expected texts.
    std::string menuText(MenuCommand command) const {
        for (const MenuEntry& entry : tray_.menu()) {
            if (entry.command == command) {
                return entry.text;
            }
        }
        return {};
    }

    // Members are built in this order and destroyed in reverse, so the state, messengers and shell
    // must stay above the channel and tray that are built from them.
    HostState state_;
    channel::LocalMessengerPair messengers_;
    HostChannel channel_;
    RecordingShell shell_;
    Tray tray_;
    int restores_ = 0;
    int hides_ = 0;
    std::vector<std::string> calls_;
};

TEST_F(TrayTest, StartsDisconnectedWithoutBalloon) {
    tray_.putUp(false);
    ASSERT_EQ(shell_.requests.size(), 1u);
    EXPECT_EQ(shell_.last().kind, "add");
    EXPECT_EQ(shell_.last().picture.tooltip, "Vamunet - Disconnected");
    EXPECT_FALSE(shell_.last().picture.balloonText);
    EXPECT_TRUE(state_.iconShown);
    EXPECT_EQ(menuText(MenuCommand::Open), "Open Vamunet");
    EXPECT_EQ(menuText(MenuCommand::Toggle), "Connect");
    EXPECT_EQ(menuText(MenuCommand::Exit), "Exit");
}

TEST_F(TrayTest, StatesGiveTooltipsAndBalloonsOnlyWhenOnlineChanges) {
    struct Step {
        const char* state;
        const char* tooltip;
        std::optional<std::string> balloon;
        const char* toggleText;
    };
    // A balloon is expected only when a step enters or leaves "online". From "waiting" to "online"
    // it is "Connected", a repeated "online" gives none, and "off" after "waiting" gives none
    // because neither is online, while "off" after "online" gives "Disconnected".
    const std::vector<Step> steps = {
        {"waiting", "Vamunet - Connecting", std::nullopt, "Disconnect"},
        {"online", "Vamunet - Connected", "Connected", "Disconnect"},
        {"online", "Vamunet - Connected", std::nullopt, "Disconnect"},
        {"waiting", "Vamunet - Connecting", "Connecting", "Disconnect"},
        {"off", "Vamunet - Disconnected", std::nullopt, "Connect"},
        {"online", "Vamunet - Connected", "Connected", "Disconnect"},
        {"off", "Vamunet - Disconnected", "Disconnected", "Connect"},
        // Anything the app does not send counts as active and not online.
        {"paused", "Vamunet - Connecting", std::nullopt, "Disconnect"},
    };
    tray_.putUp(false);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        call("state", step.state);
        // The shell accepts everything here, so iconShown stays true and each refresh changes the
        // icon instead of adding it.
        EXPECT_EQ(shell_.last().kind, "modify");
        EXPECT_EQ(shell_.last().picture.tooltip, step.tooltip);
        EXPECT_EQ(shell_.last().picture.balloonText, step.balloon);
        EXPECT_EQ(menuText(MenuCommand::Toggle), step.toggleText);
    }
    // One add and eight modifies make nine requests, so even the repeated "online" refreshes the
    // icon.
    EXPECT_EQ(shell_.requests.size(), steps.size() + 1);
}

TEST_F(TrayTest, MenuChoicesSendTheirCalls) {
    tray_.putUp(false);
    tray_.chose(MenuCommand::Toggle);
    // Choosing Toggle sends "connect" but does not touch the tunnel flag. Only this report makes
    // it active, and without it the second Toggle would send "connect" again.
    call("state", "waiting");
    tray_.chose(MenuCommand::Toggle);
    tray_.chose(MenuCommand::Exit);
    EXPECT_EQ(calls_, (std::vector<std::string>{"connect", "disconnect", "quit"}));
    EXPECT_EQ(restores_, 0);

    tray_.chose(MenuCommand::Open);
    tray_.clicked();
    EXPECT_EQ(restores_, 2);
    EXPECT_EQ(calls_.size(), 3u);
}

TEST_F(TrayTest, DismissedMenuSendsNothing) {
    tray_.putUp(false);
    tray_.chose(std::nullopt);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(restores_, 0);
}

TEST_F(TrayTest, ToggleFollowsTheStateAtTheMomentOfTheChoice) {
    tray_.putUp(false);
    ASSERT_EQ(menuText(MenuCommand::Toggle), "Connect");
    // The tunnel starts while the menu is open.
    call("state", "waiting");
    // The choice carries only the command, not the text that was shown, so the flag read now turns
    // Toggle into "disconnect".
    tray_.chose(MenuCommand::Toggle);
    EXPECT_EQ(calls_, std::vector<std::string>{"disconnect"});
}

TEST_F(TrayTest, RefusedIconLeavesHideWithoutEffect) {
    shell_.acceptAdd = false;
    tray_.putUp(false);
    EXPECT_FALSE(state_.iconShown);
    // The channel still answers with success, but while iconShown is false it neither hides the
    // window nor sets hiddenByApp.
    call("hide");
    EXPECT_EQ(hides_, 0);
    EXPECT_FALSE(state_.hiddenByApp);

    // The next refresh tries to add the icon again.
    shell_.acceptAdd = true;
    call("state", "waiting");
    EXPECT_EQ(shell_.last().kind, "add");
    EXPECT_TRUE(state_.iconShown);
    call("hide");
    EXPECT_EQ(hides_, 1);
    EXPECT_TRUE(state_.hiddenByApp);
}

TEST_F(TrayTest, RefusedChangeMakesTheNextRefreshAddAgain) {
    tray_.putUp(false);
    shell_.acceptModify = false;
    // The refused modify is not retried as an add within the same refresh; it only clears
    // iconShown.
    call("state", "waiting");
    EXPECT_FALSE(state_.iconShown);
    call("state", "online");
    EXPECT_EQ(shell_.last().kind, "add");
    // Going from "waiting" to "online" wants a balloon, and the add that replaces the modify
    // carries it too.
    EXPECT_EQ(shell_.last().picture.balloonText, "Connected");
    EXPECT_TRUE(state_.iconShown);
}

TEST_F(TrayTest, ShellRestartAddsCurrentStateWithoutBalloon) {
    tray_.putUp(false);
    call("state", "online");
    // iconShown is still true here, so a plain putUp would send a modify; the restart path has to
    // clear the flag first.
    tray_.shellRestarted();
    EXPECT_EQ(shell_.last().kind, "add");
    EXPECT_EQ(shell_.last().picture.tooltip, "Vamunet - Connected");
    EXPECT_FALSE(shell_.last().picture.balloonText);
    EXPECT_TRUE(state_.iconShown);
    EXPECT_EQ(restores_, 0);
}

TEST_F(TrayTest, FailedReAddRestoresTheWindow) {
    tray_.putUp(false);
    call("hide");
    ASSERT_EQ(hides_, 1);
    shell_.acceptAdd = false;
    tray_.shellRestarted();
    EXPECT_FALSE(state_.iconShown);
    // The restore happens once, and only because the add was refused; the test above expects none
    // after a successful one.
    EXPECT_EQ(restores_, 1);
}

TEST_F(TrayTest, RemoveOnlyWhatIsShown) {
    shell_.acceptAdd = false;
    tray_.putUp(false);
    tray_.remove();
    // The last request is still the refused add, which shows that remove() asked nothing of the
    // shell.
    EXPECT_EQ(shell_.last().kind, "add");

    shell_.acceptAdd = true;
    tray_.putUp(false);
    tray_.remove();
    EXPECT_EQ(shell_.last().kind, "remove");
    EXPECT_FALSE(state_.iconShown);
}

}  // namespace
}  // namespace vamu::host
