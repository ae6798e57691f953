// The pure builders of the frame, Home, Servers and Settings: what each page shows for a state.

#include <gtest/gtest.h>

#include <QJsonObject>

#include "app/features/windows/windows_desktop/frame_page.h"
#include "app/features/windows/windows_desktop/home_page.h"
#include "app/features/windows/windows_desktop/servers_page.h"
#include "app/features/windows/windows_desktop/settings_page.h"
#include "app/features/windows/windows_tunnel/pages.h"

namespace vamu::desktop {
namespace {

// Sets up DesktopState values by hand and checks what the page builders return for them:
// string-keyed maps for whole pages, typed structs for a server's row. The tests start from a
// default state or from two shared ones, a list with Tokyo selected and the same list connected,
// then alter a few fields and call the builder again. That second call is needed because a
// returned map is a snapshot and does not follow later changes to the state. A missing key reads
// as false, zero or empty, so the checks for real values are what pin the key names.
const ServerRow kTokyo{QStringLiteral("jp-1"), QStringLiteral("Tokyo 1"), QStringLiteral("JP"),
                       QStringLiteral("VLESS")};
const ServerRow kSingapore{QStringLiteral("sg-1"), QStringLiteral("Singapore 1"),
                           QStringLiteral("SG"), QStringLiteral("VMESS")};

// Tokyo is selected but listed second, so a builder that took the first row instead of looking up
// serverId would show Singapore. The latencies, 42 and 250, fall in different colour bands
// (latency1 and latency3 in the row test). The connection fields keep their defaults, which the
// builders show as not connected.
DesktopState listing() {
    DesktopState s;
    s.visibleRows = {kSingapore, kTokyo};
    s.eligibleIds = {kSingapore.id, kTokyo.id};
    s.serversEmpty = false;
    s.latencyMs = {{kTokyo.id, 42}, {kSingapore.id, 250}};
    s.serverId = kTokyo.id;
    return s;
}

// Takes the state by value, so the caller's own copy stays disconnected. The fields are set
// together because wantConnected without an online tray state reads as still connecting on Home.
DesktopState connectedTo(DesktopState s) {
    s.trayState = QStringLiteral("online");
    s.engineRunning = true;
    s.wantConnected = true;
    return s;
}

TEST(FramePage, EntriesMarkThePageShownAndTheBarFollowsIt) {
    DesktopState s;
    s.page = ServersPage;
    s.alerts = 2;
    const QVariantList entries = navigationEntries(s);
    // Stops the test on a wrong size, since the loop and the Inbox lookups below index the list
    // directly.
    ASSERT_EQ(entries.size(), kPageCount);
    for (int i = 0; i < kPageCount; ++i) {
        // Compared for every index, so a second selected entry fails as surely as a missing one;
        // the streamed index tells which page it was.
        EXPECT_EQ(entries[i].toMap().value("selected").toBool(), i == ServersPage) << i;
    }
    EXPECT_EQ(entries[InboxPage].toMap().value("badge").toInt(), 2);
    EXPECT_TRUE(entries[InboxPage].toMap().value("badgeVisible").toBool());

    QVariantMap frame = framePage(s);
    EXPECT_EQ(frame.value("page").toInt(), ServersPage);
    EXPECT_EQ(frame.value("title").toString(), QStringLiteral("Servers"));
    EXPECT_FALSE(frame.value("showInbox").toBool()) << "the Inbox shortcut is Home's";
    EXPECT_TRUE(frame.value("navigationEnabled").toBool());

    // The two alerts set earlier are still in the state, so Home's Inbox shortcut must show 2,
    // while the running task switches navigation off.
    s.page = HomePage;
    s.taskRunning = true;
    s.burmese = true;
    frame = framePage(s);
    EXPECT_TRUE(frame.value("showInbox").toBool());
    EXPECT_EQ(frame.value("inboxBadge").toInt(), 2);
    EXPECT_FALSE(frame.value("navigationEnabled").toBool());
    EXPECT_EQ(frame.value("title").toString(), QStringLiteral("ပင်မ"));
}

TEST(HomePage, TheServerCardAndTheHeadlineFollowTheConnection) {
    DesktopState s = listing();
    QVariantMap home = homePage(s, {});
    EXPECT_EQ(home.value("serverName").toString(), kTokyo.name);
    EXPECT_TRUE(home.value("serverHasRow").toBool());
    EXPECT_EQ(home.value("serverLatency").toString(), QStringLiteral("42 ms"));
    EXPECT_EQ(home.value("serverLatencyColor").toString(), QStringLiteral("latency1"));
    // The country code is put in lower case for the resource path: "JP" becomes jp.png.
    EXPECT_EQ(home.value("serverFlag").toString(),
              QStringLiteral("qrc:/assets/windows_flags/jp.png"));
    EXPECT_EQ(home.value("headlineColor").toString(), QStringLiteral("primary"));
    EXPECT_FALSE(home.value("timerActive").toBool());
    EXPECT_FALSE(home.value("connecting").toBool());

    // Wanted but not yet online is what counts as connecting; the connected state further down has
    // both, and there connecting is false again.
    s.wantConnected = true;
    EXPECT_TRUE(homePage(s, {}).value("connecting").toBool());

    home = homePage(connectedTo(listing()), {});
    EXPECT_EQ(home.value("headlineColor").toString(), QStringLiteral("protectedGreen"));
    EXPECT_TRUE(home.value("timerActive").toBool());
    EXPECT_FALSE(home.value("connecting").toBool());

    // With no rows and no selected id the card falls back to the page's label, a dash and the
    // neutral colour latency0, so it never shows an empty name.
    DesktopState none;
    home = homePage(none, {});
    EXPECT_EQ(home.value("serverName").toString(), QStringLiteral("Servers"));
    EXPECT_FALSE(home.value("serverHasRow").toBool());
    EXPECT_EQ(home.value("serverLatency").toString(), QStringLiteral("—"));
    EXPECT_EQ(home.value("serverLatencyColor").toString(), QStringLiteral("latency0"));
}

TEST(HomePage, TheBannerShowsOnlyWhenEnabledWithText) {
    struct Case {
        QJsonObject config;
        QString text;
    };
    // Each case before the last lacks something the banner needs: everything, the enabled flag, a
    // flag that is a real JSON boolean (the string "true" does not count), or text other than
    // spaces. The last has it all, and " Hello " comes out trimmed to "Hello".
    const Case cases[] = {
        {{}, {}},
        {{{"homeBannerText", "Hello"}}, {}},
        {{{"homeBannerEnabled", "true"}, {"homeBannerText", "Hello"}}, {}},
        {{{"homeBannerEnabled", true}, {"homeBannerText", "  "}}, {}},
        {{{"homeBannerEnabled", true}, {"homeBannerText", " Hello "}}, QStringLiteral("Hello")},
    };
    for (const Case& c : cases) {
        DesktopState s;
        s.appConfig = c.config;
        EXPECT_EQ(homeBannerText(s), c.text) << c.text.toStdString();
        // The styled texts are made by the caller and handed to homePage, so the ticker must
        // arrive in the map unchanged, also when the text is empty.
        const BannerTexts styled = bannerTexts(homeBannerText(s));
        const QVariantMap home = homePage(s, styled);
        EXPECT_EQ(home.value("bannerVisible").toBool(), !c.text.isEmpty());
        EXPECT_EQ(home.value("bannerTicker").toString(), styled.ticker);
    }
}

TEST(ServersPage, HeaderCountsTheListAndSaysWhenTheSearchFindsNothing) {
    DesktopState s = listing();
    // The search text and the number of matches come in as arguments. The header still counts the
    // two listed servers, while "count" carries the single match.
    QVariantMap page = serversPage(s, QStringLiteral("tok"), 1);
    EXPECT_EQ(page.value("header").toString(), QStringLiteral("Servers · 2"));
    EXPECT_EQ(page.value("search").toString(), QStringLiteral("tok"));
    EXPECT_EQ(page.value("count").toInt(), 1);
    EXPECT_FALSE(page.value("noMatch").toBool());
    EXPECT_TRUE(page.value("bestEnabled").toBool());
    EXPECT_EQ(page.value("caption").toString(), QStringLiteral("Last direct ms"));

    EXPECT_TRUE(serversPage(s, QStringLiteral("zzz"), 0).value("noMatch").toBool());
    // A running measurement changes the caption and switches off both the best-server and the
    // refresh action.
    s.measuring = true;
    page = serversPage(s, {}, 2);
    EXPECT_EQ(page.value("caption").toString(), QStringLiteral("Testing…"));
    EXPECT_FALSE(page.value("bestEnabled").toBool());
    EXPECT_FALSE(page.value("refreshEnabled").toBool());
    EXPECT_FALSE(serversPage(DesktopState{}, {}, 0).value("noMatch").toBool())
        << "an empty list is not a failed search";
}

TEST(ServersPage, ARowShowsItsServerLatencyAndState) {
    DesktopState s = listing();
    ServerRowView row = serverRowView(s, kTokyo);
    EXPECT_EQ(row.face.id, kTokyo.id);
    EXPECT_EQ(row.face.name, kTokyo.name);
    EXPECT_EQ(row.face.flag, QStringLiteral("qrc:/assets/windows_flags/jp.png"));
    EXPECT_TRUE(row.look.selected);
    EXPECT_FALSE(row.look.connected);
    EXPECT_TRUE(row.look.enabled);
    EXPECT_EQ(row.look.latency, QStringLiteral("42 ms"));
    EXPECT_EQ(row.look.latencyColor, QStringLiteral("latency1"));
    const ServerRowView other = serverRowView(s, kSingapore);
    EXPECT_FALSE(other.look.selected);
    EXPECT_EQ(other.look.latencyColor, QStringLiteral("latency3"));

    EXPECT_TRUE(serverRowView(connectedTo(listing()), kTokyo).look.connected);
    // The 42 ms is still in latencyMs here; loading alone makes the row show a dash and latency0.
    s.loadingServers = true;
    row = serverRowView(s, kTokyo);
    EXPECT_EQ(row.look.latency, QStringLiteral("—"));
    EXPECT_EQ(row.look.latencyColor, QStringLiteral("latency0"));
    s.busy = true;
    EXPECT_FALSE(serverRowView(s, kTokyo).look.enabled);

    // The row's face and look are flattened into one map. The size is pinned, so adding or
    // dropping a key has to be matched here.
    const QVariantMap entry = rowEntry(serverRowView(listing(), kTokyo));
    EXPECT_EQ(entry.value("id").toString(), kTokyo.id);
    EXPECT_EQ(entry.value("latency").toString(), QStringLiteral("42 ms"));
    EXPECT_TRUE(entry.value("selected").toBool());
    EXPECT_EQ(entry.size(), 9);
}

// While a row's inputs stay the same, so does its look: every state the look reads is one of
// them.
TEST(ServersPage, EveryChangeOfARowsLookChangesItsInputs) {
    // Each change is picked to alter Tokyo's look: 42 becoming 180, no latency at all, loading,
    // losing the selection, going online, being disabled. When the look starts to read another
    // field, that field belongs in RowInputs and a change of it in this list.
    const std::function<void(DesktopState&)> changes[] = {
        [](DesktopState& s) { s.latencyMs[kTokyo.id] = 180; },
        [](DesktopState& s) { s.latencyMs.remove(kTokyo.id); },
        [](DesktopState& s) { s.loadingServers = true; },
        [](DesktopState& s) { s.serverId = kSingapore.id; },
        [](DesktopState& s) { s.trayState = QStringLiteral("online"); },
        [](DesktopState& s) { s.busy = true; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // A new state each round keeps the changes from adding up, so a failing index points at
        // one field.
        DesktopState s = listing();
        const RowInputs before = rowInputs(s, kTokyo);
        const RowLook look = rowLook(s, kTokyo);
        changes[i](s);
        EXPECT_NE(rowLook(s, kTokyo), look) << i;
        EXPECT_NE(rowInputs(s, kTokyo), before) << i;
    }
    // The other direction: changes that Tokyo's row does not show must leave its inputs equal, or
    // the row would count as changed for nothing.
    DesktopState s = listing();
    const RowInputs before = rowInputs(s, kTokyo);
    s.latencyMs[kSingapore.id] = 5;
    s.measuring = true;
    s.status = QStringLiteral("Connecting…");
    EXPECT_EQ(rowInputs(s, kTokyo), before) << "another row's latency is not this row's input";
}

TEST(SettingsPage, SwitchesThemeAndTheUpdatesSection) {
    DesktopState s;
    // The kill switch can be changed here because no connection is wanted; once wantConnected is
    // set below, it is locked. Starting with Windows is what brings up the start-hidden option.
    s.killSwitch = true;
    s.startWithWindows = true;
    QVariantMap page = settingsPage(s, 2, false);
    EXPECT_EQ(page.value("themeMode").toInt(), 2);
    EXPECT_TRUE(page.value("killSwitch").toBool());
    EXPECT_TRUE(page.value("killSwitchEnabled").toBool());
    EXPECT_TRUE(page.value("startHiddenShown").toBool());
    EXPECT_FALSE(page.value("updatesShown").toBool());
    EXPECT_FALSE(page.value("updateButtonShown").toBool());
    EXPECT_FALSE(page.value("downloading").toBool());

    s.wantConnected = true;
    // The release name goes into the button's label, and a set progress value counts as
    // downloading. A quarter has an exact binary form, so it comes through the map unchanged.
    s.latestRelease = QStringLiteral("9.21");
    s.downloadProgress = 0.25;
    page = settingsPage(s, 0, true);
    EXPECT_FALSE(page.value("killSwitchEnabled").toBool());
    EXPECT_TRUE(page.value("updatesShown").toBool());
    EXPECT_TRUE(page.value("updateButtonShown").toBool());
    EXPECT_EQ(page.value("updateButtonLabel").toString(), QStringLiteral("Download 9.21"));
    EXPECT_TRUE(page.value("downloading").toBool());
    EXPECT_DOUBLE_EQ(page.value("downloadProgress").toDouble(), 0.25);
}

}  // namespace
}  // namespace vamu::desktop
