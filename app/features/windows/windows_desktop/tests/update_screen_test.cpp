// The App updates section of Settings, the navigation's update button and the confirmation
// dialog on the offscreen platform, over the real controller and its update part.

#include <gtest/gtest.h>

#include <QDir>

#include "app/core/app_values.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/tests/screen_fixture.h"

namespace vamu::desktop::testing {
namespace {

// Version, a 64-character digest and a size of 1000, which makes the progress values below easy to
// work out.
const update::WindowsRelease kRelease{"9.21", std::string(64, 'a'), 1000};

// Goes to Settings through the layout rather than by a click, then lets the page settle so its
// items can be looked up.
void settings(Screen& screen) {
    screen.layout.navigate(SettingsPage);
    screen.settle();
}

// A missing item also counts as not enabled, so a false result alone does not show that the button
// exists; check shown() as well where that matters.
bool enabled(Screen& screen, const char* name) {
    QQuickItem* found = screen.item(name);
    return found && found->isEnabled();
}

// Walks one screen through four states in order: no release, a release found, a download running,
// and an installer ready. Each redraw changes only the fields that differ, so a later state builds
// on the earlier ones.
TEST(UpdateScreen, TheSectionFollowsTheUpdateState) {
    Screen screen(1000, 1000);
    ASSERT_TRUE(screen.root);
    settings(screen);
    EXPECT_TRUE(screen.shown("checkForUpdates"));
    EXPECT_TRUE(enabled(screen, "checkForUpdates"));
    EXPECT_FALSE(screen.shown("updateAction"));
    EXPECT_FALSE(screen.shown("updateButton"));
    EXPECT_FALSE(screen.shown("updateMessage"));

    screen.redraw([&] { screen.updates.release = kRelease; });
    ASSERT_TRUE(screen.shown("updateAction"));
    EXPECT_EQ(screen.textOf("updateActionLabel"), QStringLiteral("Download 9.21"));
    EXPECT_EQ(screen.textOf("updateButton"), QStringLiteral("Update · 9.21"));
    EXPECT_TRUE(enabled(screen, "updateButton"));

    // While busy, all three buttons are disabled, so neither a second check nor a second download
    // can be started from the screen. 250 of the release's 1000 gives the bar a value of 0.25.
    screen.redraw([&] {
        screen.updates.updateBusy = true;
        screen.updates.downloaded = 250;
        screen.updates.updateMessage = QStringLiteral("Downloading…");
    });
    EXPECT_FALSE(enabled(screen, "checkForUpdates"));
    EXPECT_FALSE(enabled(screen, "updateAction"));
    EXPECT_FALSE(enabled(screen, "updateButton"));
    ASSERT_TRUE(screen.shown("downloadProgress"));
    EXPECT_DOUBLE_EQ(screen.item("downloadProgress")->property("value").toDouble(), 0.25);
    EXPECT_EQ(screen.textOf("updateMessage"), QStringLiteral("Downloading…"));

    // With an installer file set, the same button offers the upgrade instead of the download.
    // Language is switched in the same redraw, so the label must follow both changes; clearing the
    // downloaded count is what hides the bar.
    screen.redraw([&] {
        screen.updates.updateBusy = false;
        screen.updates.downloaded.reset();
        screen.updates.updateMessage.reset();
        screen.updates.installerFile = QStringLiteral("/tmp/x");
        fieldsOf(screen.tunnel).preferences.burmese = true;
    });
    EXPECT_FALSE(screen.shown("downloadProgress"));
    EXPECT_EQ(screen.textOf("updateActionLabel"), QStringLiteral("အဆင့်မြှင့်မည် 9.21"));
    EXPECT_TRUE(enabled(screen, "updateAction"));
}

// The button in the navigation only changes the page, from Home to Settings; it does not begin the
// download itself.
TEST(UpdateScreen, TheNavigationButtonOpensSettings) {
    Screen screen(1000, 800);
    ASSERT_TRUE(screen.root);
    screen.redraw([&] { screen.updates.release = kRelease; });
    EXPECT_EQ(screen.layout.page(), HomePage);
    screen.click("updateButton");
    EXPECT_EQ(screen.layout.page(), SettingsPage);
}

// "Check for updates" runs a manual check; the test's service is unreachable, so it ends with
// the manual check's message.
TEST(UpdateScreen, CheckForUpdatesShowsTheOutcome) {
    Screen screen(1000, 1000);
    ASSERT_TRUE(screen.root);
    settings(screen);
    screen.click("checkForUpdates");
    // The check finishes on a later turn of the event loop. The message starts out empty, so its
    // arrival marks the end of the check, and the settle after it lets the text reach the screen.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.updates.updateMessage.has_value(); }));
    screen.settle();
    EXPECT_EQ(screen.textOf("updateMessage"), QStringLiteral("Update check unavailable"));
    EXPECT_TRUE(enabled(screen, "checkForUpdates"));
}

// Runs the upgrade question twice on one screen: first refused, then accepted with an installer
// path that does not exist.
TEST(UpdateScreen, UpgradeAsksFirstAndBackAnswersNo) {
    Screen screen(1000, 1000);
    ASSERT_TRUE(screen.root);
    settings(screen);
    screen.redraw([&] {
        screen.updates.release = kRelease;
        screen.updates.installerFile = QStringLiteral("/nonexistent/installer");
    });
    screen.click("updateAction");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("confirmDialog"); }));
    EXPECT_EQ(screen.textOf("confirmTitle"), QStringLiteral("Upgrade 9.21"));
    EXPECT_EQ(
        screen.textOf("confirmText"),
        QStringLiteral("Disconnect VPN, close Vamunet and open the unsigned beta installer?"));
    EXPECT_EQ(screen.textOf("confirmBack"), QStringLiteral("Back"));
    EXPECT_EQ(screen.textOf("confirmAccept"), QStringLiteral("Confirm"));
    // The button behind the dialog stays disabled while the question is open, so it cannot be
    // asked twice.
    EXPECT_FALSE(enabled(screen, "updateAction"));
    screen.save(QDir::temp().filePath(QStringLiteral("vamunet-screens/confirm-upgrade.png")));

    screen.click("confirmBack");
    EXPECT_TRUE(vamu::testing::spinUntil([&] { return !screen.shown("confirmDialog"); }));
    EXPECT_FALSE(screen.updates.updateBusy);
    // A refusal keeps the installer file, so the same button can ask again without another
    // download.
    EXPECT_EQ(screen.updates.installerFile, QStringLiteral("/nonexistent/installer"));

    // Confirmed, the installer is found missing before anything else happens.
    screen.click("updateAction");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("confirmDialog"); }));
    screen.click("confirmAccept");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.updates.updateBusy; }));
    screen.settle();
    EXPECT_EQ(screen.textOf("updateMessage"), QStringLiteral("Download again"));
    // The missing file sends the section back to offering the download, and the host is never
    // asked to upgrade.
    EXPECT_EQ(screen.textOf("updateActionLabel"), QStringLiteral("Download 9.21"));
    EXPECT_EQ(screen.host.count("upgrade"), 0);
}

// Escape and a click outside the dialog answer no, like "Back"; a picture is shown when given.
TEST(UpdateScreen, ConfirmClosedAnyOtherWayIsNo) {
    Screen screen(1000, 800);
    ASSERT_TRUE(screen.root);
    // The first pass presses Escape, the second clicks near the window's top left corner, outside
    // the dialog.
    for (int way = 0; way < 2; ++way) {
        // Empty means no answer yet, which a plain bool could not tell apart from a refusal.
        std::optional<bool> answer;
        // The coroutine reaches the answer and the screen through the lambda's captures, so the
        // lambda must outlive it. Waiting for the answer before the end of the loop body keeps
        // that true.
        auto ask = [&]() -> async::Task<void> {
            answer = co_await screen.tunnel.confirm(QStringLiteral("Send picture"),
                                                    QStringLiteral("image.png"), std::nullopt);
        };
        // Spawned rather than awaited: confirm only finishes once the dialog is answered, and the
        // test itself has to give that answer.
        async::spawn(ask());
        screen.settle();
        ASSERT_TRUE(screen.shown("confirmDialog"));
        EXPECT_FALSE(screen.shown("confirmImage"));
        if (way == 0) {
            QTest::keyClick(&screen.window, Qt::Key_Escape);
        } else {
            QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(5, 5));
        }
        ASSERT_TRUE(vamu::testing::spinUntil([&] { return answer.has_value(); })) << way;
        EXPECT_FALSE(*answer) << way;
        // The dialog has to be gone before the next pass, or that pass could find the old one
        // still on show.
        EXPECT_TRUE(vamu::testing::spinUntil([&] { return !screen.shown("confirmDialog"); }));
    }
    // One pixel of PNG.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5Erk"
        "Jggg==");
    std::optional<bool> answer;
    // The same question with picture bytes as the last argument, which is what makes the image
    // appear; accepting it gives true.
    auto ask = [&]() -> async::Task<void> {
        answer = co_await screen.tunnel.confirm(QStringLiteral("Send picture"),
                                                QStringLiteral("image.png"), png);
    };
    async::spawn(ask());
    screen.settle();
    EXPECT_TRUE(screen.shown("confirmImage"));
    screen.click("confirmAccept");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
}

// Saves one picture for each look, in that look's theme and language, with a download at 640 of
// 1000. The theme is set before the screen is built, so the screen starts in it and no change of
// theme is under way when the picture is taken.
TEST(UpdateScreen, Screenshots) {
    const QString folder = QDir::temp().filePath(QStringLiteral("vamunet-screens"));
    QDir().mkpath(folder);
    for (const Look& look : kLooks) {
        DesktopTheme::instance().setMode(look.theme);
        Screen screen(1100, 1000);
        ASSERT_TRUE(screen.root);
        settings(screen);
        screen.redraw([&] {
            fieldsOf(screen.tunnel).preferences.burmese = look.burmese;
            screen.updates.release = kRelease;
            screen.updates.updateBusy = true;
            screen.updates.downloaded = 640;
            screen.updates.updateMessage =
                look.burmese ? QStringLiteral("ရယူနေသည်…") : QStringLiteral("Downloading…");
        });
        // The item that holds the page body carries the scroll position; it is moved before the
        // settle so the picture shows the scrolled page.
        if (QQuickItem* scroller = screen.item("pageBody")) {
            scroller->parentItem()->setProperty("contentY", 400);
        }
        screen.settle();
        const QString name = folder + "/update-" + look.name() + ".png";
        EXPECT_TRUE(screen.save(name)) << name.toStdString();
    }
    // The mode belongs to the whole process, so it is put back to System for the tests that
    // follow.
    DesktopTheme::instance().setMode(DesktopTheme::System);
}

}  // namespace
}  // namespace vamu::desktop::testing
