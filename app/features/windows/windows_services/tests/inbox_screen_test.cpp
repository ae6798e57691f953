// The Inbox, the Notice dialog, the badges and the task strip on the offscreen platform over the
// real controller, found by name and clicked with the mouse; the news come from the local HTTPS
// stand-in service where a test needs it. Screenshots of the Inbox and the dialog in both themes
// and languages go to the temporary folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>

#include "app/core/app_values.h"
#include "app/features/windows/windows_desktop/tests/screen_fixture.h"
#include "app/features/windows/windows_services/tests/screen_service.h"
#include "app/features/windows/windows_services/tests/services_door.h"
#include "testing/tunnel/demo_news.h"

namespace vamu::desktop::testing {
namespace {

// The local service with the demo's news.
struct NewsService : ScreenService {
    // The base is built before this member, so its service already exists when the news paths are
    // set up on it.
    std::shared_ptr<vamu::testing::NewsState> news = vamu::testing::answerNewsPaths(service);
};

// A missing item gives -1, so a comparison with 700 or 500 fails with a readable value instead of
// crashing on a null pointer. In these tests 700 is the weight of an unread title and 500 that of
// a read one.
int weightOf(Screen& screen, const char* name) {
    QQuickItem* item = screen.item(name);
    return item ? item->property("font").value<QFont>().weight() : -1;
}

// The messages cover a null receipt, a receipt with readAt and no receipt field at all. The first
// and the last count as unread, so this feed adds 2 to the Inbox badge.
const Json kMessages = Json::parse(R"([
    {"id":"m1","title":"Planned maintenance","body":"Singapore 1 restarts on Sunday.",
     "receipt":null},
    {"id":"m2","title":"Faster routes","body":"Every server is measured again.",
     "receipt":{"readAt":"2026-12-01T10:00:00Z"}},
    {"id":"m3","body":"A message without a title."}])");

// State goes straight into the controller through the test door, so the cards, the badge and the
// update row are checked without a service or any waiting.
TEST(InboxScreen, CardsBadgeUpdateRowAndNoMessages) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    screen.redraw([&] {
        services::ServicesTestDoor::inboxMessages(screen.services) = kMessages;
        services::ServicesTestDoor::appConfig(screen.services) = Json{{"windowsLatestBuild", 10}};
    });
    ASSERT_TRUE(screen.shown("inboxButton"));
    // The badge is looked up below the Inbox button because its object name does not say which
    // button it belongs to.
    QQuickItem* badge = screen.item("inboxButton")->findChild<QQuickItem*>("badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    // Two unread messages (m1 and m3) and one for the available build 10 make 3; the read m2 adds
    // nothing.
    EXPECT_EQ(screen.layout.navigation().at(InboxPage).toMap().value("badge").toInt(), 3);

    screen.click("nav_3");
    ASSERT_EQ(screen.layout.page(), InboxPage);
    EXPECT_TRUE(screen.shown("inboxUpdateRow"));
    EXPECT_FALSE(screen.shown("inboxEmpty"));
    EXPECT_EQ(screen.textOf("inboxTitle_0"), QStringLiteral("Planned maintenance"));
    EXPECT_EQ(weightOf(screen, "inboxTitle_0"), 700);
    EXPECT_EQ(weightOf(screen, "inboxTitle_1"), 500);
    // A message without a title falls back to the app's name, and without a receipt it is still
    // drawn as unread.
    EXPECT_EQ(screen.textOf("inboxTitle_2"), QStringLiteral("Vamunet"));
    EXPECT_EQ(weightOf(screen, "inboxTitle_2"), 700);
    EXPECT_TRUE(screen.shown("markRead_0"));
    EXPECT_FALSE(screen.shown("markRead_1"));
    EXPECT_EQ(screen.item("markRead_0")->property("tip").toString(), QStringLiteral("Mark read"));
    QQuickItem* body = screen.item("inboxBody_0");
    ASSERT_NE(body, nullptr);
    // The body has to be selectable for copying yet closed to editing, so both properties are
    // checked together.
    EXPECT_TRUE(body->property("selectByMouse").toBool());
    EXPECT_TRUE(body->property("readOnly").toBool());
    EXPECT_EQ(body->property("text").toString(), QStringLiteral("Singapore 1 restarts on Sunday."));

    // With the update row the page is never empty; without it and without messages it says so.
    screen.redraw(
        [&] { services::ServicesTestDoor::inboxMessages(screen.services) = Json::array(); });
    EXPECT_TRUE(screen.shown("inboxUpdateRow"));
    EXPECT_FALSE(screen.shown("inboxEmpty"));
    // With the feed empty the card's item is gone altogether, not merely hidden, hence the null
    // check instead of shown().
    EXPECT_EQ(screen.item("inboxCard_0"), nullptr);
    // Dropping the build number removes the update row, the last thing that kept the page from
    // being empty. The language changes in the same step, so the empty text is then expected in
    // Burmese.
    screen.redraw([&] {
        services::ServicesTestDoor::appConfig(screen.services) = Json::object();
        fieldsOf(screen.tunnel).preferences.burmese = true;
    });
    EXPECT_FALSE(screen.shown("inboxUpdateRow"));
    ASSERT_TRUE(screen.shown("inboxEmpty"));
    EXPECT_EQ(screen.textOf("inboxEmpty"), QStringLiteral("အသိပေးစာ မရှိသေးပါ"));
    EXPECT_FALSE(screen.layout.navigation().at(InboxPage).toMap().value("badgeVisible").toBool());
}

// Only the taskRunning flag is set here and no task is started, which shows that the strip and the
// disabled controls follow that flag alone.
TEST(InboxScreen, NavigationRefreshAndMarkReadWaitWhileATaskRuns) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    screen.redraw([&] { services::ServicesTestDoor::inboxMessages(screen.services) = kMessages; });
    screen.layout.navigate(InboxPage);
    screen.settle();
    EXPECT_FALSE(screen.shown("progressStrip"));
    screen.redraw([&] { fieldsOf(screen.tunnel).taskRunning = true; });
    EXPECT_TRUE(screen.shown("progressStrip"));
    EXPECT_FALSE(screen.item("nav_1")->isEnabled());
    EXPECT_FALSE(screen.item("refreshButton")->isEnabled());
    EXPECT_FALSE(screen.item("markRead_0")->isEnabled());
    // A real mouse click on the disabled button must leave the page as it was; checking
    // isEnabled() alone would not prove that.
    screen.click("nav_1");
    EXPECT_EQ(screen.layout.page(), InboxPage);

    screen.redraw([&] { fieldsOf(screen.tunnel).taskRunning = false; });
    EXPECT_FALSE(screen.shown("progressStrip"));
    EXPECT_TRUE(screen.item("nav_1")->isEnabled());
    EXPECT_TRUE(screen.item("refreshButton")->isEnabled());
    screen.click("nav_1");
    EXPECT_EQ(screen.layout.page(), ServersPage);
}

TEST(InboxScreen, TheInboxShowsThePublishedFeedAndMarkReadFollowsTheService) {
    NewsService news;
    // The screen is declared after the service and so destroyed before it, which keeps the service
    // alive for as long as the screen may talk to it.
    Screen screen(1000, 760, news.configure());
    ASSERT_TRUE(screen.root);
    // Without an identity the news would send no request, and the wait below would run out.
    identify(screen);
    // The announcement is marked as already confirmed. Otherwise the Notice dialog would open, and
    // news() would stay busy until someone closed it.
    fieldsOf(screen.tunnel).preferences.notice = vamu::testing::kDemoAnnouncement;
    screen.click("nav_3");
    // Both conditions are needed: newsBusy() is also false before the fetch has begun, and the
    // request count alone says nothing about whether the answer has been taken in.
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        return news.count("/api/support-tickets/mine/unread") == 1 && !screen.services.newsBusy();
    }));
    screen.settle();
    EXPECT_TRUE(screen.shown("inboxUpdateRow"));
    EXPECT_EQ(screen.textOf("inboxTitle_0"), QStringLiteral("Welcome to Vamunet"));
    EXPECT_EQ(screen.textOf("inboxTitle_1"), QStringLiteral("Faster routes on Windows"));
    EXPECT_EQ(screen.textOf("inboxTitle_2"), QStringLiteral("Planned maintenance"));
    EXPECT_EQ(screen.item("inboxCard_3"), nullptr) << "the mobile app's messages stay out";
    EXPECT_EQ(weightOf(screen, "inboxTitle_2"), 500) << "already read";
    // Two unread messages and the newer build make 3. The support chat's count goes to its own
    // badge and is not mixed into this one.
    EXPECT_EQ(screen.layout.navigation().at(InboxPage).toMap().value("badge").toInt(), 3);
    EXPECT_EQ(screen.layout.navigation().at(SupportChatPage).toMap().value("badge").toInt(), 1);

    screen.click("markRead_0");
    // The flag is up as soon as the click returns, before the service has answered, so a second
    // click finds the controls already disabled.
    EXPECT_TRUE(screen.tunnel.fields().taskRunning);
    EXPECT_TRUE(screen.shown("progressStrip"));
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        return news.count("/api/messages/welcome/receipt") == 1 &&
               !screen.tunnel.fields().taskRunning;
    }));
    screen.settle();
    // The first feed request came from opening the Inbox, the second from the task itself after
    // the receipt went through. The task ends after that refresh, so the count can be checked
    // without another wait.
    EXPECT_EQ(news.count("/api/messages/feed"), 2) << "the news followed the receipt";
    EXPECT_EQ(weightOf(screen, "inboxTitle_0"), 500);
    EXPECT_FALSE(screen.shown("markRead_0"));
    // One unread message fewer takes the badge from 3 to 2; the update row still counts.
    EXPECT_EQ(screen.layout.navigation().at(InboxPage).toMap().value("badge").toInt(), 2);

    // The same configuration carries the Home banner.
    screen.click("nav_0");
    EXPECT_TRUE(screen.shown("bannerCard"));
}

TEST(InboxScreen, TheNoticeClosesWithGotItOrUnconfirmedFromOutsideOrByEscape) {
    NewsService news;
    Screen screen(1000, 760, news.configure());
    ASSERT_TRUE(screen.root);
    identify(screen);
    const QString announcement = QString::fromUtf8(vamu::testing::kDemoAnnouncement);

    // The news is spawned and not run to its end, because it waits for the dialog and the test
    // must go on to close it.
    async::spawn(screen.services.news());
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("noticeContent"); }));
    screen.settle();
    EXPECT_EQ(screen.textOf("noticeTitle"), QStringLiteral("Notice"));
    EXPECT_EQ(screen.textOf("noticeText"), announcement);
    EXPECT_EQ(screen.textOf("noticeGotIt"), QStringLiteral("Got it"));
    // A point in the window's corner lies outside the dialog, so this click dismisses it without
    // confirming.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.services.newsBusy(); }));
    EXPECT_TRUE(vamu::testing::spinUntil([&] { return !screen.shown("noticeContent"); }));
    // An unconfirmed close leaves the stored notice empty. That is why the next news() opens the
    // same announcement again, which the rest of this test relies on.
    EXPECT_EQ(screen.tunnel.fields().preferences.notice, "");

    // The key goes to the window as a user's would: the dialog takes the focus when it opens.
    async::spawn(screen.services.news());
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("noticeContent"); }));
    screen.settle();
    QTest::keyClick(&screen.window, Qt::Key_Escape);
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.services.newsBusy(); }));
    EXPECT_TRUE(vamu::testing::spinUntil([&] { return !screen.shown("noticeContent"); }));
    EXPECT_EQ(screen.tunnel.fields().preferences.notice, "");

    screen.redraw([&] { fieldsOf(screen.tunnel).preferences.burmese = true; });
    async::spawn(screen.services.news());
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("noticeContent"); }));
    screen.settle();
    EXPECT_EQ(screen.textOf("noticeTitle"), QStringLiteral("အသိပေးချက်"));
    EXPECT_EQ(screen.textOf("noticeGotIt"), QStringLiteral("ဖတ်ပြီးပါပြီ"));
    screen.click("noticeGotIt");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.services.newsBusy(); }));
    EXPECT_TRUE(vamu::testing::spinUntil([&] { return !screen.shown("noticeContent"); }));
    // The confirmation has to reach the disk, not just memory, to outlive the process. The start
    // of the announcement is enough to recognise it.
    QFile prefs(screen.tunnel.settings());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(prefs.readAll()).contains(QStringLiteral("\"notice\":\"Welcome")));
}

// Colour changes and the dialog's entry animate for a moment; a picture waits them out.
constexpr int kTransitionMs = 400;

TEST(InboxScreen, Screenshots) {
    const QString folder = QDir::temp().filePath(QStringLiteral("vamunet-screens"));
    QDir().mkpath(folder);
    NewsService news;
    // One service serves both widths, but each width gets a fresh screen, which therefore has to
    // be identified again.
    for (int width : {600, 1200}) {
        Screen screen(width, 760, news.configure());
        ASSERT_TRUE(screen.root);
        identify(screen);
        // With the announcement counted as confirmed, the run() below can finish. An open dialog
        // would keep it waiting with nobody to click.
        fieldsOf(screen.tunnel).preferences.notice = vamu::testing::kDemoAnnouncement;
        screen.redraw([&] { fieldsOf(screen.tunnel).page = InboxPage; });
        vamu::testing::run(screen.services.news());
        fieldsOf(screen.tunnel).preferences.notice.clear();
        for (const Look& look : kLooks) {
            screen.setLook(look);
            const QString suffix = look.name() + "-" + QString::number(width) + ".png";
            QTest::qWait(kTransitionMs);
            EXPECT_TRUE(screen.save(folder + "/inbox-" + suffix));
            // The stored notice is emptied for each look, so the announcement counts as new and
            // the dialog opens again.
            fieldsOf(screen.tunnel).preferences.notice.clear();
            async::spawn(screen.services.news());
            ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("noticeContent"); }));
            QTest::qWait(kTransitionMs);
            // Within a few steps: the popup's entry may not have quite ended on a busy
            // machine. Unfilled, the button shows the dialog's own surface there.
            const QRgb fill = screen.inFromLeft("noticeGotIt", 6);
            const QRgb primary =
                look.theme == DesktopTheme::Dark ? QRgb(0xFF4DA8FF) : QRgb(0xFF1268D5);
            // The differences of the three channels are added up. Against the dark primary 4DA8FF
            // a pixel of 4BA5FF gives 2 + 3 + 0 = 5 and passes, while a sum above 12 fails.
            EXPECT_LE(std::abs(qRed(fill) - qRed(primary)) +
                          std::abs(qGreen(fill) - qGreen(primary)) +
                          std::abs(qBlue(fill) - qBlue(primary)),
                      12)
                << std::hex << fill << ": \"Got it\" is filled with the primary colour";
            EXPECT_TRUE(screen.save(folder + "/notice-" + suffix));
            QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(4, 4));
            // The next look calls news() again, and that call would do nothing while this one is
            // still busy.
            ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.services.newsBusy(); }));
            screen.settle();
        }
        screen.redraw([&] { fieldsOf(screen.tunnel).page = HomePage; });
        EXPECT_TRUE(screen.save(folder + "/home-banner-" + QString::number(width) + ".png"));
        EXPECT_TRUE(screen.shown("bannerCard"));
    }
    // The theme object is shared by the whole process, so the mode is put back for whatever test
    // runs next.
    DesktopTheme::instance().setMode(DesktopTheme::System);
}

}  // namespace
}  // namespace vamu::desktop::testing
