/*
 * Checks the rules behind the window frame and the Servers and Settings pages as plain functions,
 * with no window or controller involved. Most tests build one state, change a field at a time and
 * ask again. A later line therefore depends on the fields set above it, and moving lines can
 * change what is tested.
 */
#include "app/features/windows/windows_desktop/frame_rules.h"

#include <gtest/gtest.h>

#include "app/features/windows/windows_desktop/settings_rules.h"

namespace vamu::desktop {
namespace {

// 729.9 shows that fractional widths are compared as they are and not rounded up to 730.
TEST(FrameRules, CompactBelow730) {
    EXPECT_TRUE(compactAt(729));
    EXPECT_TRUE(compactAt(729.9));
    EXPECT_FALSE(compactAt(730));
}

TEST(FrameRules, TitlesAndSymbols) {
    EXPECT_EQ(titles(false), (QStringList{"Home", "Servers", "Support Chat", "Inbox", "Settings"}));
    EXPECT_EQ(titles(true), (QStringList{"ပင်မ", "ဆာဗာများ", "အကူအညီ", "အသိပေးစာ", "ဆက်တင်"}));
    EXPECT_EQ(symbols().size(), kPageCount);
    // The count of unread chats belongs to the Support Chat badge alone; the Inbox badge has its
    // own source, alerts.
    DesktopState s;
    s.unreadChats = 3;
    EXPECT_EQ(symbol(s, SupportChatPage).badge, 3);
    EXPECT_TRUE(symbol(s, SupportChatPage).badgeVisible);
    EXPECT_FALSE(symbol(s, InboxPage).badgeVisible);
    EXPECT_FALSE(symbol(s, HomePage).badgeVisible);
}

TEST(FrameRules, InboxBadgeFollowsAlerts) {
    DesktopState s;
    EXPECT_FALSE(symbol(s, InboxPage).badgeVisible);
    s.alerts = 2;
    EXPECT_EQ(symbol(s, InboxPage).badge, 2);
    EXPECT_TRUE(symbol(s, InboxPage).badgeVisible);
}

TEST(FrameRules, NavigatePlan) {
    DesktopState s;
    s.taskRunning = true;
    EXPECT_TRUE(navigatePlan(s, ServersPage, std::nullopt).ignored);
    s.taskRunning = false;
    EXPECT_FALSE(navigatePlan(s, ServersPage, std::nullopt).ignored);
    // There are five pages, so 7 names none of them and the request is ignored even though no task
    // runs.
    EXPECT_TRUE(navigatePlan(s, 7, std::nullopt).ignored);

    // Loads need the device id and the binding id.
    EXPECT_FALSE(navigatePlan(s, InboxPage, std::nullopt).loadNews);
    s.hwid = QStringLiteral("win-x");
    s.deviceBindingId = QStringLiteral("b");
    EXPECT_TRUE(navigatePlan(s, InboxPage, std::nullopt).loadNews);
    EXPECT_TRUE(navigatePlan(s, SupportChatPage, std::nullopt).loadChat);
    EXPECT_FALSE(navigatePlan(s, SettingsPage, std::nullopt).loadChat);

    // A chat is selected only if an id is given and differs from the one already open, so going to
    // the open chat again does not select it twice.
    EXPECT_FALSE(navigatePlan(s, SupportChatPage, std::nullopt).selectChat);
    EXPECT_TRUE(navigatePlan(s, SupportChatPage, QStringLiteral("t1")).selectChat);
    s.chatId = QStringLiteral("t1");
    EXPECT_FALSE(navigatePlan(s, SupportChatPage, QStringLiteral("t1")).selectChat);
    EXPECT_FALSE(navigatePlan(s, InboxPage, std::nullopt).selectChat);
}

TEST(FrameRules, TopBarAndStrip) {
    EXPECT_FALSE(showsRefresh(HomePage));
    EXPECT_TRUE(showsRefresh(ServersPage));
    EXPECT_FALSE(showsRefresh(SettingsPage));
    DesktopState s;
    EXPECT_TRUE(refreshEnabled(s));
    EXPECT_FALSE(progressVisible(s));
    s.loadingServers = true;
    EXPECT_TRUE(progressVisible(s));
    s.busy = true;
    // Loading alone shows the progress strip; busy is what blocks a refresh.
    EXPECT_FALSE(refreshEnabled(s));
    EXPECT_EQ(updateLabel(s), QString());
    s.latestRelease = QStringLiteral("9.31");
    EXPECT_EQ(updateLabel(s), QStringLiteral("Update · 9.31"));
    EXPECT_FALSE(shortcutEnabled(s));
    s.deviceBindingId = QStringLiteral("ab");
    EXPECT_TRUE(shortcutEnabled(s));
}

TEST(SettingsRules, ListHeight) {
    // The list gets the height minus 188 but no more than its rows need: 600 − 188 = 412, while
    // two rows need only 2 × 56 = 112. At 250 the remainder would be 62, so the minimum of 132
    // applies. Without rows the height is 0.
    EXPECT_DOUBLE_EQ(serverListHeight(600, 50), 412);
    EXPECT_DOUBLE_EQ(serverListHeight(600, 2), 112);
    EXPECT_DOUBLE_EQ(serverListHeight(250, 50), 132);
    EXPECT_DOUBLE_EQ(serverListHeight(600, 0), 0);
}

TEST(SettingsRules, EnableRules) {
    DesktopState s;
    s.serversEmpty = false;
    s.eligibleIds = {QStringLiteral("a")};
    EXPECT_TRUE(bestServerEnabled(s));
    EXPECT_TRUE(refreshLatencyEnabled(s));
    EXPECT_TRUE(killSwitchEnabled(s));
    s.measuring = true;
    EXPECT_FALSE(bestServerEnabled(s));
    EXPECT_FALSE(refreshLatencyEnabled(s));
    s.measuring = false;
    // Unlike a measurement, busy leaves the latency refresh available while it blocks choosing a
    // server and the kill switch.
    s.busy = true;
    EXPECT_FALSE(bestServerEnabled(s));
    EXPECT_TRUE(refreshLatencyEnabled(s));
    EXPECT_FALSE(serverRowsEnabled(s));
    EXPECT_FALSE(killSwitchEnabled(s));
    s.busy = false;
    s.wantConnected = true;
    EXPECT_FALSE(killSwitchEnabled(s));
    s.wantConnected = false;
    // The kill switch stays locked while the guard is up, even with no work running and no wish to
    // connect.
    s.guardUp = true;
    EXPECT_FALSE(killSwitchEnabled(s));
    s.serversEmpty = true;
    EXPECT_FALSE(refreshLatencyEnabled(s));
    EXPECT_FALSE(startMinimizedShown(s));
    s.startWithWindows = true;
    EXPECT_TRUE(startMinimizedShown(s));
}

TEST(SettingsRules, RowTexts) {
    DesktopState s;
    const ServerRow row{"a", "Alpha", "SG"};
    s.latencyMs.insert(QStringLiteral("a"), 80);
    s.serverId = QStringLiteral("a");
    EXPECT_EQ(rowLatencyText(s, row), QStringLiteral("80 ms"));
    EXPECT_FALSE(rowConnected(s, row));
    // A matching server id is not enough to mark a row as connected; the tray state must be online
    // too. Loading then hides the measured 80 ms behind a dash.
    s.trayState = QStringLiteral("online");
    EXPECT_TRUE(rowConnected(s, row));
    s.loadingServers = true;
    EXPECT_EQ(rowLatencyText(s, row), QStringLiteral("—"));
}

}  // namespace
}  // namespace vamu::desktop
