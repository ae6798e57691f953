// The frame, Home, Servers and Settings on the offscreen platform: layout at both widths,
// controls found by name and clicked with the mouse, and screenshots of every combination.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QQuickItem>

#include "app/core/app_values.h"
#include "app/features/windows/windows_desktop/tests/screen_fixture.h"

namespace vamu::desktop::testing {
namespace {

DesktopState populated() {
    DesktopState s;
    const char* names[][3] = {{"sg-1", "Singapore 1", "SG"},         {"jp-1", "Tokyo", "Japan"},
                              {"us-1", "New York", "United States"}, {"de-1", "Frankfurt", "DE"},
                              {"mm-1", "Yangon", "မြန်မာ"},           {"gl-1", "Anycast", "Global"}};
    int ms[] = {38, 96, 188, 240, 612, 0};
    for (int i = 0; i < 6; ++i) {
        s.visibleRows.append({names[i][0], names[i][1], QString::fromUtf8(names[i][2])});
        s.eligibleIds.append(names[i][0]);
        if (i < 5) {
            s.latencyMs.insert(names[i][0], ms[i]);
        }
    }
    s.serversEmpty = false;
    s.serverId = QStringLiteral("sg-1");
    s.hwid = QStringLiteral("win-abc");
    s.deviceBindingId = QStringLiteral("ab12");
    s.unreadChats = 2;
    s.appConfig =
        QJsonDocument::fromJson(
            R"({"homeBannerEnabled":true,"homeBannerText":"Welcome to **Vamunet** beta · [color=#35d07f]new servers[/color] in Asia"})")
            .object();
    return s;
}

DesktopState connectedState() {
    DesktopState s = populated();
    s.wantConnected = true;
    s.trayState = QStringLiteral("online");
    s.engineRunning = true;
    s.sessionSeconds = 3723;
    s.downloadTotal = 15728640;
    s.uploadTotal = 2097152;
    s.status = QStringLiteral("Connected");
    return s;
}

TEST(DesktopScreen, DrawerBelow730SidePanelFrom730) {
    Screen screen(729);
    ASSERT_TRUE(screen.root);
    screen.controller.set(populated());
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

TEST(DesktopScreen, MascotAndTextButtonFollowTheHomeAction) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    DesktopState stopping = populated();
    stopping.busy = true;  // a stop runs, not the first load
    screen.controller.set(stopping);
    EXPECT_FALSE(screen.item("foxButton")->isEnabled());
    EXPECT_FALSE(screen.item("homeActionButton")->isEnabled());
    screen.click("homeActionButton");
    EXPECT_FALSE(screen.controller.calls.contains("begin"));

    DesktopState loading = stopping;
    loading.loadingServers = true;
    screen.controller.set(loading);
    EXPECT_TRUE(screen.item("foxButton")->isEnabled());
    screen.click("foxButton");
    EXPECT_TRUE(screen.controller.calls.contains("begin"));

    screen.controller.calls.clear();
    screen.controller.set(connectedState());
    screen.click("homeActionButton");
    EXPECT_EQ(screen.controller.calls, QStringList{"cancel"});
}

TEST(DesktopScreen, ClickingAServerRowChoosesIt) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    DesktopState s = populated();
    s.serverId.reset();
    s.page = 1;
    screen.controller.set(s);
    screen.click("serverRow_jp-1");
    EXPECT_EQ(screen.controller.calls, (QStringList{"server jp-1", "save", "begin"}));
}

TEST(DesktopScreen, LanguageChangesTheCaptionNotTheEnglishLabels) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    DesktopState s = connectedState();
    s.page = 1;
    screen.controller.set(s);
    auto textOf = [&](const char* name) { return screen.item(name)->property("text").toString(); };
    EXPECT_EQ(textOf("serversCaption"), QStringLiteral("Last direct ms"));
    EXPECT_EQ(textOf("serversHeader"), QStringLiteral("Servers · 6"));
    s.burmese = true;
    screen.controller.set(s);
    EXPECT_EQ(textOf("serversCaption"), QStringLiteral("နောက်ဆုံး တိုင်းထားသော ms"));
    EXPECT_EQ(textOf("serversHeader"), QStringLiteral("Servers · 6"));
    const QVariantMap row = screen.layout.serverRows().first().toMap();
    EXPECT_TRUE(row.value("connected").toBool());
    EXPECT_EQ(screen.layout.texts().value("connected").toString(), QStringLiteral("Connected"));
    EXPECT_EQ(textOf("pageTitle"), QStringLiteral("ဆာဗာများ"));
}

TEST(DesktopScreen, Screenshots) {
    const QString folder = QDir::temp().filePath(QStringLiteral("vamunet-screens"));
    QDir().mkpath(folder);
    const char* pages[] = {"home", "servers", "settings"};
    const int pageIndex[] = {0, 1, 4};
    for (int width : {600, 1200}) {
        Screen screen(width, 760);
        ASSERT_TRUE(screen.root);
        for (int mode : {DesktopTheme::Light, DesktopTheme::Dark}) {
            DesktopTheme::instance().setMode(mode);
            for (bool burmese : {false, true}) {
                for (int p = 0; p < 3; ++p) {
                    DesktopState s = p == 0 && burmese ? populated() : connectedState();
                    s.burmese = burmese;
                    s.page = pageIndex[p];
                    s.startWithWindows = true;
                    screen.controller.set(s);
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
