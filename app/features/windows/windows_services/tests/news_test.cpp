// The services' news, Notice dialog and user tasks over the real controller, against a scripted
// host and the local HTTPS stand-in service (service_fixture.h).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_services/news_rules.h"
#include "app/features/windows/windows_services/services_texts.h"
#include "app/features/windows/windows_services/tests/service_fixture.h"
#include "app/features/windows/windows_services/tests/services_door.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "testing/run.h"
#include "testing/tunnel/demo_news.h"

namespace vamu::services {
namespace {

using testing::RecordedRequest;
using testing::ScriptedAnswer;

// Wraps a value in the envelope the news steps expect. The success field matters: an answer with
// success false is refused even when its value is well formed.
std::string answerWith(const char* key, const Json& value) {
    return Json{{"success", true}, {key, value}}.dump();
}

// Counts from the controller's current messages and configuration, so it follows each fetch.
int alertsOf(const DesktopServices& s) {
    return alerts(s.inboxMessages(), s.appConfig());
}

// Gives each test a service that answers the three news requests quietly. A test replaces just the
// answers it cares about, and a later call for the same path takes the place of the earlier one.
class NewsTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The empty announcement keeps the Notice dialog shut. A test that opens it must also
        // answer it, or news() would not end.
        config(Json{{"announcement", ""}});
        feed(Json::array());
        unread(Json{{"success", true}, {"count", 2}}.dump());
    }

    void config(const Json& c) {
        service_->answer("/api/app-config", ScriptedAnswer{200, answerWith("config", c)});
    }
    void feed(const Json& messages) {
        service_->answer("/api/messages/feed",
                         ScriptedAnswer{200, answerWith("messages", messages)});
    }
    // Takes the raw body and the status, unlike its neighbours, so that malformed counts and
    // refusals can be sent as they are.
    void unread(std::string body, int status = 200) {
        service_->answer("/api/support-tickets/mine/unread",
                         ScriptedAnswer{status, std::move(body)});
    }
};

TEST_F(NewsTest, NothingIsFetchedWithoutIdentityOrWhileBusy) {
    // Each round breaks one precondition: no hardware id, no device binding, news already busy, or
    // a disposed tunnel. Everything is built anew, so no round inherits the state of another.
    for (int missing = 0; missing < 4; ++missing) {
        auto t = identified();
        // The controller works on the tunnel it is given, so the tunnel is declared first and
        // destroyed last.
        DesktopServices services(*t);
        if (missing == 0) {
            fieldsOf(*t).hwid.clear();
        } else if (missing == 1) {
            fieldsOf(*t).deviceBindingId.reset();
        } else if (missing == 2) {
            ServicesTestDoor::newsBusy(services) = true;
        } else {
            t->dispose();
        }
        testing::run(services.news());
        // The service lives through all four rounds and its record is not cleared, so one stray
        // request would also fail the rounds after it.
        EXPECT_TRUE(service_->requests().empty()) << "case " << missing;
    }
}

TEST_F(NewsTest, NewsFillsConfigurationFeedAndCountWithIdentityBodies) {
    config(Json{{"homeBannerEnabled", true}, {"windowsLatestBuild", 10}});
    // Two of the five entries survive. "a" names another platform, the bare string is not an
    // object and "x" links to an installer of the mobile app, which leaves "w" and "g" in their
    // order.
    feed(Json::array({Json{{"id", "w"}, {"platform", "WINDOWS"}},
                      Json{{"id", "a"}, {"platform", "ANDROID"}}, "not a message",
                      Json{{"id", "x"}, {"actionUrl", "https://e.example/app.apk"}},
                      Json{{"id", "g"}, {"title", "General"}}}));
    auto t = identified();
    DesktopServices services(*t);
    testing::run(services.news());
    EXPECT_FALSE(services.newsBusy());
    EXPECT_EQ(services.appConfig(),
              (Json{{"homeBannerEnabled", true}, {"windowsLatestBuild", 10}}));
    ASSERT_EQ(services.inboxMessages().size(), 2u);
    EXPECT_EQ(services.inboxMessages()[0]["id"], "w");
    EXPECT_EQ(services.inboxMessages()[1]["id"], "g");
    EXPECT_EQ(services.unreadChats(), 2);
    EXPECT_EQ(services.inbox().value("cards").toList().size(), 2);

    // The bodies are compared as text, so an additional field in either request would fail the
    // test.
    const std::string identity = R"({"hwid":")" + kHwid + R"("})";
    ASSERT_EQ(requestsTo("/api/app-config").size(), 1u);
    EXPECT_EQ(requestsTo("/api/app-config")[0].method, "GET");
    for (const char* path : {"/api/messages/feed", "/api/support-tickets/mine/unread"}) {
        const auto sent = requestsTo(path);
        ASSERT_EQ(sent.size(), 1u) << path;
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].body, identity) << path;
        EXPECT_EQ(sent[0].header("content-type"), "application/json");
    }

    // On the Support Chat page the chat keeps its own count.
    fieldsOf(*t).page = SupportChatPage;
    // The 9 must not arrive. No second count request goes out on this page, so the 2 from the
    // first round stays.
    unread(R"({"success":true,"count":9})");
    testing::run(services.news());
    EXPECT_EQ(requestsTo("/api/support-tickets/mine/unread").size(), 1u);
    EXPECT_EQ(services.unreadChats(), 2);
}

// Configuration, feed and count are fetched independently: a failure in one keeps its old value,
// and the other two still take their new ones.
TEST_F(NewsTest, EachStepFailsAloneAndKeepsItsState) {
    // The values serve as indexes into the paths array below, so the two must keep the same order.
    enum Step { Configuration, Feed, Count };
    struct Case {
        Step failing;
        ScriptedAnswer answer;
    };
    // The failures are of different kinds: an error status with a good body, a value of the wrong
    // type, and a refusal inside a 200 answer. All of them must leave the old value alone.
    const Case cases[] = {
        {Configuration, {500, R"({"success":true,"config":{}})"}},
        {Configuration, {200, R"({"success":true,"config":[1]})"}},
        {Configuration, {200, R"({"success":false,"config":{}})"}},
        {Feed, {200, R"({"success":true,"messages":{"id":"m"}})"}},
        {Feed, {503, "busy"}},
        {Count, {200, R"({"success":true,"count":"3"})"}},
        {Count, {404, "{}"}},
    };
    const Json before = Json{{"homeBannerText", "old"}};
    const Json oldMessages = Json::array({Json{{"id", "old"}}});
    for (const Case& c : cases) {
        config(Json{{"homeBannerText", "new"}});
        feed(Json::array({Json{{"id", "new"}}}));
        unread(R"({"success":true,"count":4})");
        const char* paths[] = {"/api/app-config", "/api/messages/feed",
                               "/api/support-tickets/mine/unread"};
        // All three paths were given good answers above, so this replaces the one under test and
        // leaves the others working.
        service_->answer(paths[c.failing], c.answer);
        auto t = identified();
        DesktopServices services(*t);
        // Old values are planted first. Without them a step that kept its state could not be told
        // from one that reset it.
        ServicesTestDoor::appConfig(services) = before;
        ServicesTestDoor::inboxMessages(services) = oldMessages;
        ServicesTestDoor::unreadChats(services) = 1;
        testing::run(services.news());
        EXPECT_FALSE(services.newsBusy());
        EXPECT_EQ(services.appConfig()["homeBannerText"],
                  c.failing == Configuration ? "old" : "new")
            << c.answer.body;
        EXPECT_EQ(services.inboxMessages()[0]["id"], c.failing == Feed ? "old" : "new")
            << c.answer.body;
        EXPECT_EQ(services.unreadChats(), c.failing == Count ? 1 : 4) << c.answer.body;
    }
    // No count at all is a count of nothing.
    unread(R"({"success":true})");
    auto t = identified();
    DesktopServices services(*t);
    // Starting from 3 shows that the missing count really sets 0. The count "3" sent as a string
    // in the table above is an error instead and changes nothing.
    ServicesTestDoor::unreadChats(services) = 3;
    testing::run(services.news());
    EXPECT_EQ(services.unreadChats(), 0);
}

TEST_F(NewsTest, AnAnnouncementOfSpacesOpensNoDialog) {
    config(Json{{"announcement", "  \n\t "}});
    auto t = identified();
    // An earlier confirmation must survive a blank announcement, or the blank would wipe it from
    // the preferences.
    fieldsOf(*t).preferences.notice = "Earlier";
    DesktopServices services(*t);
    QSignalSpy asked(&services, &DesktopServices::noticeRequested);
    testing::run(services.news());
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(t->fields().preferences.notice, "Earlier");
    // The feed is still fetched, so a blank announcement does not cut the news short.
    EXPECT_EQ(requestsTo("/api/messages/feed").size(), 1u);
}

// Goes through the life of one announcement: dismissed, shown again, confirmed, silent, silent
// after a restart, and then replaced by another text.
TEST_F(NewsTest, GotItSurvivesARestartAndAChangedAnnouncementShowsAgain) {
    config(Json{{"announcement", "  Planned maintenance on Sunday  "}});
    {
        // The inner block destroys the controller and the tunnel to stand for closing the app.
        // What the second pair knows about the confirmation comes from the preferences file.
        auto t = identified();
        DesktopServices services(*t);
        QStringList shown;
        // The handler answers from within the signal, so the dialog may be closed before news()
        // has begun to wait for it. That has to work too, and it lets run() finish here.
        QObject::connect(&services, &DesktopServices::noticeRequested, &services,
                         [&](const QString& s) {
                             shown << s;
                             // The text is already stored while the dialog is open, and an
                             // unconfirmed close takes it back, as the empty notice after the run
                             // shows.
                             EXPECT_EQ(t->fields().preferences.notice, s.toStdString());
                             EXPECT_TRUE(services.newsBusy()) << "news waits for the dialog";
                             services.noticeClosed(false);  // clicked outside
                         });
        testing::run(services.news());
        EXPECT_EQ(shown, QStringList{"Planned maintenance on Sunday"});
        EXPECT_EQ(t->fields().preferences.notice, "");
        EXPECT_FALSE(preferencesFile().contains("maintenance"));

        // The first handler has to go, or it would answer the next dialog too, and its false would
        // arrive ahead of the confirmation.
        QObject::disconnect(&services, &DesktopServices::noticeRequested, nullptr, nullptr);
        QObject::connect(&services, &DesktopServices::noticeRequested, &services,
                         [&](const QString& s) {
                             shown << s;
                             services.noticeClosed(true);
                         });
        testing::run(services.news());
        EXPECT_EQ(shown.size(), 2) << "not confirmed, so it came back";
        EXPECT_TRUE(preferencesFile().contains(R"("notice":"Planned maintenance on Sunday")"))
            << preferencesFile().toStdString();
        // The service still sends the same text, but it now equals the stored notice, so the
        // handler is not called and the count stays at 2.
        testing::run(services.news());
        EXPECT_EQ(shown.size(), 2) << "confirmed: not again";
    }
    // After a restart the confirmed announcement stays quiet; a different one shows.
    auto t = identified();
    DesktopServices services(*t);
    QSignalSpy asked(&services, &DesktopServices::noticeRequested);
    testing::run(services.news());
    EXPECT_EQ(asked.count(), 0);
    config(Json{{"announcement", "Maintenance moved to Monday"}});
    QObject::connect(&services, &DesktopServices::noticeRequested, &services,
                     [&](const QString&) { services.noticeClosed(true); });
    testing::run(services.news());
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("Maintenance moved to Monday"));
}

TEST_F(NewsTest, NoDialogWhileATaskRunsOrWhenStartedHidden) {
    config(Json{{"announcement", 2026}});
    // The first round sets taskRunning and the second startedHidden, so each obstacle is proved to
    // hold the dialog back by itself.
    for (bool hidden : {false, true}) {
        auto t = identified();
        DesktopServices services(*t);
        QSignalSpy asked(&services, &DesktopServices::noticeRequested);
        (hidden ? fieldsOf(*t).startedHidden : fieldsOf(*t).taskRunning) = true;
        testing::run(services.news());
        EXPECT_EQ(asked.count(), 0);
        EXPECT_EQ(services.appConfig()["announcement"], 2026) << "the configuration is still taken";
        // A withheld announcement must not be stored as seen, or it would not show once the
        // obstacle is gone.
        EXPECT_EQ(t->fields().preferences.notice, "");
        // Once nothing stands in the way, the number's text shows.
        fieldsOf(*t).startedHidden = fieldsOf(*t).taskRunning = false;
        // The handler is connected only now. The first run() had nobody to close a dialog, so it
        // could finish only because none opened.
        QObject::connect(&services, &DesktopServices::noticeRequested, &services,
                         [&](const QString&) { services.noticeClosed(false); });
        testing::run(services.news());
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("2026"));
    }
}

TEST_F(NewsTest, MarkReadSendsTheReceiptAndFollowsTheService) {
    // Replaces the quiet answers from SetUp with the demo feed, which remembers receipts: a
    // message marked as read comes back as read in the next feed.
    testing::answerNewsPaths(*service_);
    auto t = identified();
    fieldsOf(*t).preferences.notice = testing::kDemoAnnouncement;
    DesktopServices services(*t);
    testing::run(services.news());
    std::vector<std::string> ids;
    for (const Json& m : services.inboxMessages()) {
        ids.push_back(m["id"]);
    }
    EXPECT_EQ(ids, std::vector<std::string>(std::begin(testing::kDemoVisibleIds),
                                            std::end(testing::kDemoVisibleIds)));
    EXPECT_EQ(alertsOf(services), 3);  // two unread and the newer Windows build

    services.markReadClicked(QStringLiteral("welcome"));
    // The click starts the task at once, so the flag is already up before any event is processed.
    EXPECT_TRUE(t->fields().taskRunning);
    ASSERT_TRUE(testing::spinUntil([&] { return !t->fields().taskRunning; }));
    const auto receipts = requestsTo("/api/messages/welcome/receipt");
    ASSERT_EQ(receipts.size(), 1u);
    // The receipt carries the same identity as the other requests, and the message is named in the
    // path alone.
    EXPECT_EQ(receipts[0].body, R"({"hwid":")" + kHwid + R"(","action":"READ"})");
    EXPECT_EQ(requestsTo("/api/messages/feed").size(), 2u) << "the feed was fetched again";
    // The badge goes from 3 to 2 because the refreshed feed has one unread message left; the newer
    // build still counts.
    EXPECT_EQ(alertsOf(services), 2);
    EXPECT_FALSE(services.inbox().value("cards").toList().at(0).toMap().value("unread").toBool());
}

TEST_F(NewsTest, AFailedMarkReadSaysSoAndLeavesTheMessageUnread) {
    feed(Json::array({Json{{"id", "a/../b?x"}, {"title", "T"}}}));
    // The stand-in decodes the path it records: unencoded, the dots, the slash and the question
    // mark would have made it "/api/messages/b" with a query.
    const std::string receipt = "/api/messages/a/../b?x/receipt";
    service_->answer(receipt, ScriptedAnswer{500, R"({"success":false})"});
    auto t = identified();
    // In Burmese the toast also proves that the failure text follows the chosen language.
    fieldsOf(*t).preferences.burmese = true;
    DesktopServices services(*t);
    testing::run(services.news());
    QSignalSpy toasts(t.get(), &tunnel::Tunnel::toastShown);
    // markRead() goes through runTask() as a click would send it. There its failure becomes a
    // toast and the running flag is cleared, instead of the error reaching the caller.
    testing::run(services.runTask([&] { return services.markRead("a/../b?x"); }));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), text(Text::RequestNotConfirmed, true));
    EXPECT_EQ(requestsTo(receipt).size(), 1u) << "the id stays one path segment";
    // The single feed request is the one from news() above.
    EXPECT_EQ(requestsTo("/api/messages/feed").size(), 1u) << "no refresh after a failure";
    EXPECT_FALSE(t->fields().taskRunning);
    EXPECT_TRUE(services.inbox().value("cards").toList().at(0).toMap().value("unread").toBool());
}

TEST_F(NewsTest, ASecondTaskWhileOneRunsIsDroppedNotQueued) {
    auto t = identified();
    DesktopServices services(*t);
    // Holds the first task open for as long as the test needs, so the second surely arrives while
    // the first is running.
    async::Completer<void> release;
    int first = 0, second = 0;
    // The task runs up to its first wait before spawn() returns, so the flag can be checked on the
    // next line.
    async::spawn(services.runTask([&]() -> async::Task<void> {
        ++first;
        co_await release.wait();
    }));
    EXPECT_TRUE(t->fields().taskRunning);
    EXPECT_TRUE(services.taskRunning());
    async::spawn(services.runTask([&]() -> async::Task<void> {
        ++second;
        co_return;
    }));
    release.complete();
    // Waits until the first task has ended. A queued second task would have had its chance by
    // then, so the 0 below means it was dropped.
    ASSERT_TRUE(testing::spinUntil([&] { return !t->fields().taskRunning; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    // Afterwards the next one runs.
    testing::run(services.runTask([&]() -> async::Task<void> {
        ++second;
        co_return;
    }));
    // The single run comes from the third call, which also shows that the dropped one left nothing
    // behind to block later tasks.
    EXPECT_EQ(second, 1);
}

TEST_F(NewsTest, TheCatalogueLoadAndEveryTenthTickFetchTheNews) {
    // An empty catalogue is enough, since what matters is that the load completes.
    service_->answer("/api/app/servers", ScriptedAnswer{200, R"({"success":true,"servers":[]})"});
    config(Json{{"windowsLatestBuild", 11}});
    // The tunnel is built directly and taken through its real start, because the first news must
    // come from the catalogue load and not from a call in the test.
    tunnel::Tunnel t(setup());
    DesktopServices services(t);
    ASSERT_TRUE(startedUp(t, services));
    ASSERT_EQ(requestsTo("/api/messages/feed").size(), 1u) << "the load found no configuration";
    EXPECT_EQ(services.appConfig()["windowsLatestBuild"], 11);

    // A later load with a configuration in hand leaves the news to the timer.
    testing::run(t.load());
    EXPECT_EQ(requestsTo("/api/messages/feed").size(), 1u);
    // Nine ticks of 6 seconds make 54 seconds, one short of the tenth tick at 60 that fetches the
    // news.
    for (int tick = 1; tick <= 9; ++tick) {
        clock_.advance(std::chrono::seconds(6));
    }
    // Lets work that a tick may have queued run first. Otherwise a request sent too early could go
    // unnoticed by the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("/api/messages/feed").size(), 1u);
    clock_.advance(std::chrono::seconds(6));
    ASSERT_TRUE(testing::spinUntil([&] { return requestsTo("/api/messages/feed").size() == 2u; }));
    // The feed request is recorded before the news has ended, so the test waits for the end before
    // it disposes of the tunnel.
    ASSERT_TRUE(testing::spinUntil([&] { return !services.newsBusy(); }));
    t.dispose();
}

}  // namespace
}  // namespace vamu::services
