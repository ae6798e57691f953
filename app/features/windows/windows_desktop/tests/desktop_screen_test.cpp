// The frame, Home, Servers and Settings on the offscreen platform over the real tunnel
// controller: layout at both widths, controller changes showing in the pages, controls found by
// name and clicked with the mouse, and screenshots of every combination.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>

#include "app/core/app_values.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/tests/screen_fixture.h"

namespace vamu::desktop::testing {
namespace {

Json record(const char* id, const char* name, const char* country) {
    return Json{{"id", id},
                {"name", name},
                {"country", country},
                {"protocol", "VLESS"},
                {"hostname", "198.18.0.1"},
                {"port", 443}};
}

const std::vector<Json>& catalogue() {
    static const std::vector<Json> rows = {
        record("sg-1", "Singapore 1", "SG"),         record("jp-1", "Tokyo", "Japan"),
        record("us-1", "New York", "United States"), record("de-1", "Frankfurt", "DE"),
        record("mm-1", "Yangon", "မြန်မာ"),           record("gl-1", "Anycast", "Global")};
    return rows;
}

const tunnel::LatencyMap kLatency = {
    {"sg-1", 38}, {"jp-1", 96}, {"us-1", 188}, {"de-1", 240}, {"mm-1", 612}};

// A loaded catalogue with a selection, as the controller stands after its first load.
void populate(Screen& screen) {
    screen.tunnel.serverId = "sg-1";
    screen.tunnel.hwid = "win-abc";
    screen.tunnel.deviceBindingId = std::string(64, 'b');
    screen.serve(catalogue(), kLatency);
}

QByteArray preferencesFile(Screen& screen) {
    QFile f(screen.tunnel.settings());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DesktopScreen, DrawerBelow730SidePanelFrom730) {
    Screen screen(729);
    ASSERT_TRUE(screen.root);
    populate(screen);
    EXPECT_TRUE(screen.shown("menuButton"));
    EXPECT_FALSE(screen.shown("sidePanel"));
    screen.resize(730, 760);
    EXPECT_FALSE(screen.shown("menuButton"));
    ASSERT_TRUE(screen.shown("sidePanel"));
    EXPECT_DOUBLE_EQ(screen.item("sidePanel")->width(), 215);
    EXPECT_LE(screen.item("pageBody")->width(), 820);
    screen.resize(1400, 760);
    EXPECT_DOUBLE_EQ(screen.item("pageBody")->width(), 820);
}

TEST(DesktopScreen, ControllerChangesShowInThePages) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    EXPECT_EQ(screen.textOf("headline"), QStringLiteral("VPN not connected"));
    screen.redraw([&] { screen.tunnel.status = QStringLiteral("No compatible servers"); });
    EXPECT_EQ(screen.textOf("headline"), QStringLiteral("No compatible servers"));

    screen.layout.navigate(ServersPage);
    screen.settle();
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 0"));
    EXPECT_EQ(screen.item("serverRow_jp-1"), nullptr);
    populate(screen);
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 6"));
    ASSERT_TRUE(screen.shown("serverRow_jp-1"));
    const QVariantMap row = screen.layout.serverRows().value(1).toMap();
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("Tokyo"));
    EXPECT_EQ(row.value("latency").toString(), QStringLiteral("96 ms"));

    screen.redraw([&] { screen.tunnel.measuring = true; });
    EXPECT_EQ(screen.textOf("serversCaption"), QStringLiteral("Testing…"));
    EXPECT_FALSE(screen.item("bestServerButton")->isEnabled());
    EXPECT_FALSE(screen.item("refreshLatencyButton")->isEnabled());

    screen.layout.navigate(HomePage);
    screen.connectTunnel(3723, 15728640, 2097152);
    EXPECT_EQ(screen.textOf("headline"), QStringLiteral("You are protected"));
    EXPECT_EQ(screen.textOf("timer"), QStringLiteral("01:02:03"));
    EXPECT_EQ(screen.textOf("traffic"), QStringLiteral("↓  15.00 MB       ↑  2.00 MB"));
}

TEST(DesktopScreen, ANewLatencyUpdatesItsRowInPlaceAndTheSidePanelAnswersClicks) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.click("nav_1");
    ASSERT_EQ(screen.layout.page(), ServersPage) << "a click on the side panel opens the page";
    QQuickItem* row = screen.item("serverRow_jp-1");
    ASSERT_NE(row, nullptr);
    screen.redraw([&] { screen.tunnel.latencyMs["jp-1"] = 41; });
    EXPECT_EQ(screen.item("serverRow_jp-1"), row) << "the row's delegate survives a new latency";
    EXPECT_EQ(screen.layout.serverRows().value(1).toMap().value("latency").toString(),
              QStringLiteral("41 ms"));
}

TEST(DesktopScreen, AToastShowsAtTheFootAndTheNewestReplacesIt) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    EXPECT_FALSE(screen.shown("toast"));
    screen.tunnel.toast(QStringLiteral("First"));
    screen.tunnel.toast(QStringLiteral("Request not confirmed. Refresh before retrying."));
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("toast"); }));
    EXPECT_EQ(screen.textOf("toastText"),
              QStringLiteral("Request not confirmed. Refresh before retrying."));
    QQuickItem* toast = screen.item("toast");
    EXPECT_GT(toast->y(), screen.window.height() / 2) << "at the foot of the window";
}

TEST(DesktopScreen, MascotStartsTheControllersConnect) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    screen.host.answer("canStartTunnel", channel::Success{false});
    populate(screen);
    screen.click("foxButton");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.tunnel.busy; }));
    screen.settle();
    EXPECT_EQ(screen.host.count("canStartTunnel"), 1);
    EXPECT_FALSE(screen.tunnel.wantConnected);
    EXPECT_EQ(screen.textOf("headline"),
              QStringLiteral("Reopen as administrator to start the VPN."));
}

TEST(DesktopScreen, MascotFollowsTheHomeAction) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.redraw([&] { screen.tunnel.busy = true; });  // a stop runs, not the first load
    EXPECT_FALSE(screen.item("foxButton")->isEnabled());
    EXPECT_FALSE(screen.item("homeActionButton")->isEnabled());
    screen.click("homeActionButton");
    EXPECT_FALSE(screen.tunnel.wantConnected);

    // During the first load the wish is recorded; the attempt waits for the load to end.
    screen.redraw([&] { screen.tunnel.loadingServers = true; });
    EXPECT_TRUE(screen.item("foxButton")->isEnabled());
    screen.click("foxButton");
    EXPECT_TRUE(screen.tunnel.wantConnected);
    EXPECT_EQ(screen.tunnel.trayState, QStringLiteral("waiting"));
    EXPECT_EQ(screen.textOf("homeActionButton"), QStringLiteral("Cancel"));
    EXPECT_EQ(screen.host.count("canStartTunnel"), 0);
}

TEST(DesktopScreen, TappingWhileConnectedStopsTheTunnel) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.connectTunnel(5, 2048, 1024);
    EXPECT_EQ(screen.textOf("homeActionButton"), QStringLiteral("Tap Vamu to disconnect"));
    screen.click("homeActionButton");
    ASSERT_TRUE(
        vamu::testing::spinUntil([&] { return !screen.tunnel.engine && !screen.tunnel.busy; }));
    screen.settle();
    EXPECT_FALSE(screen.tunnel.wantConnected);
    EXPECT_EQ(screen.tunnel.trayState, QStringLiteral("off"));
    EXPECT_TRUE(screen.textOf("headline").startsWith(QStringLiteral("VPN not connected")));
    EXPECT_EQ(screen.textOf("homeActionButton"), QStringLiteral("Tap Vamu to connect"));
}

TEST(DesktopScreen, ClickingAServerRowChoosesAndConnects) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    screen.host.answer("canStartTunnel", channel::Success{false});
    populate(screen);
    screen.tunnel.serverId.reset();
    screen.layout.navigate(ServersPage);
    screen.settle();
    screen.click("serverRow_jp-1");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.host.count("canStartTunnel") == 1; }));
    EXPECT_EQ(screen.tunnel.serverId, std::optional<std::string>("jp-1"));
    EXPECT_TRUE(preferencesFile(screen).contains(R"("server":"jp-1")"))
        << preferencesFile(screen).toStdString();
}

TEST(DesktopScreen, LanguageChangesTheCaptionNotTheEnglishLabels) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.connectTunnel(60, 0, 0);
    screen.layout.navigate(ServersPage);
    screen.settle();
    EXPECT_EQ(screen.textOf("serversCaption"), QStringLiteral("Last direct ms"));
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 6"));
    screen.layout.setLanguage(true);
    screen.settle();
    EXPECT_TRUE(screen.tunnel.burmese());
    EXPECT_TRUE(preferencesFile(screen).contains(R"("my":true)"));
    EXPECT_EQ(screen.textOf("serversCaption"), QStringLiteral("နောက်ဆုံး တိုင်းထားသော ms"));
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 6"));
    const QVariantMap row = screen.layout.serverRows().first().toMap();
    EXPECT_TRUE(row.value("connected").toBool());
    EXPECT_EQ(screen.layout.texts().value("connected").toString(), QStringLiteral("Connected"));
    EXPECT_EQ(screen.textOf("pageTitle"), QStringLiteral("ဆာဗာများ"));
}

TEST(DesktopScreen, StartWithWindowsFollowsTheHostsAnswer) {
    Screen screen(1000, 900);
    ASSERT_TRUE(screen.root);
    screen.layout.navigate(SettingsPage);
    screen.settle();
    screen.host.answer("startup", channel::Success{false});
    screen.click("startWithWindows");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.host.count("startup") == 1; }));
    screen.settle();
    EXPECT_EQ(screen.host.argumentsOf("startup").at(0).asBool(), std::optional<bool>(true));
    EXPECT_FALSE(screen.tunnel.startWithWindows());
    EXPECT_EQ(screen.tunnel.status, QStringLiteral("Startup setting failed"));
    EXPECT_FALSE(screen.item("startWithWindows")->property("checked").toBool());
    EXPECT_FALSE(screen.shown("startHidden"));

    screen.host.answer("startup", channel::Success{true});
    screen.click("startWithWindows");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.tunnel.startWithWindows(); }));
    screen.settle();
    EXPECT_TRUE(preferencesFile(screen).contains(R"("start":true)"));
    EXPECT_TRUE(screen.shown("startHidden"));
}

TEST(DesktopScreen, Screenshots) {
    const QString folder = QDir::temp().filePath(QStringLiteral("vamunet-screens"));
    QDir().mkpath(folder);
    const char* pages[] = {"home", "servers", "settings"};
    const int pageIndex[] = {HomePage, ServersPage, SettingsPage};
    for (int width : {600, 1200}) {
        Screen screen(width, 760);
        ASSERT_TRUE(screen.root);
        populate(screen);
        screen.tunnel.preferences.startWithWindows = true;
        screen.connectTunnel(3723, 15728640, 2097152);
        for (int mode : {DesktopTheme::Light, DesktopTheme::Dark}) {
            DesktopTheme::instance().setMode(mode);
            for (bool burmese : {false, true}) {
                screen.redraw([&] { screen.tunnel.preferences.burmese = burmese; });
                for (int p = 0; p < 3; ++p) {
                    screen.layout.navigate(pageIndex[p]);
                    const QString name =
                        QStringLiteral("%1/%2-%3-%4-%5.png")
                            .arg(folder, pages[p], mode == DesktopTheme::Dark ? "dark" : "light",
                                 burmese ? "my" : "en")
                            .arg(width);
                    EXPECT_TRUE(screen.save(name)) << name.toStdString();
                }
            }
        }
    }
    DesktopTheme::instance().setMode(DesktopTheme::System);
}

}  // namespace
}  // namespace vamu::desktop::testing
