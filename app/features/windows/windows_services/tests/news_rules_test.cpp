/*
 * Checks the pure rules that turn the service's JSON into what the Inbox shows, with neither a
 * controller nor a network. Raw rows are first taken out of an answer, then filtered for Windows,
 * then counted for the badge and laid out as cards. The announcement follows its own path: its
 * text is extracted first, and a second rule decides whether it may show. Most tests are tables of
 * literal JSON, so a new rule usually needs just another row.
 */
#include "app/features/windows/windows_services/news_rules.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"

namespace vamu::services {
namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// The rows follow the order in which the rules win: dismissal, then a named platform, then a
// mention of Windows, and last the signs of the mobile app. A row that meets several rules shows
// which one comes first.
TEST(NewsRules, VisibleOnWindows) {
    struct Case {
        const char* message;
        bool shown;
    };
    // The version must stand as a whole word. "11.0.7" contains "1.0.7" but has a digit before it,
    // and "v1.0.7" has a letter, so both stay visible. In "1.0.12," the comma ends the word and
    // the notice is hidden, while "1.0. soon" has no last number.
    const Case cases[] = {
        // A dismissed message is hidden whatever its platform.
        {R"({"platform":"WINDOWS","receipt":{"dismissedAt":"2026-01-01"}})", false},
        {R"({"platform":"ALL","receipt":{"readAt":"x","dismissedAt":1}})", false},
        {R"({"title":"Hello","receipt":{"dismissedAt":null}})", true},
        // The platform decides first, without regard to case.
        {R"({"platform":"android","title":"Windows tips"})", false},
        {R"({"platform":"windows","actionUrl":"https://x.example/app.apk"})", true},
        {R"({"platform":"All","kind":"UPDATE","title":"Version 1.0.7 ready"})", true},
        {R"({"platform":"ALL","actionUrl":"https://x.example/app.apk"})", true},
        // Mentioning Windows anywhere keeps it.
        {R"({"body":"Windows build for Android fans","actionUrl":"a.apk"})", true},
        {R"({"actionUrl":"https://x.example/WINDOWS/setup"})", true},
        // Installers of the mobile app are hidden.
        {R"({"actionUrl":"https://x.example/vamunet.apk"})", false},
        {R"({"body":"Get the .APK here"})", false},
        // Update notices of the mobile app: Android, or a 1.0.N version as a whole word.
        {R"({"kind":"UPDATE","title":"Version 1.0.7 ready"})", false},
        {R"({"kind":"UPDATE","title":"Version 2.1 ready"})", true},
        {R"({"kind":"UPDATE","title":"Build 11.0.7 ready"})", true},
        {R"({"kind":"UPDATE","title":"Build v1.0.7"})", true},
        {R"({"kind":"UPDATE","title":"Now 1.0.12, enjoy"})", false},
        {R"({"kind":"UPDATE","title":"1.0. soon"})", true},
        {R"({"title":"Update for android phones"})", false},
        {R"({"title":"New version 1.0.3"})", false},
        {R"({"title":"ဗားရှင်း 1.0.9 ထွက်ပါပြီ"})", false},
        {R"({"title":"အပ်ဒိတ် android"})", false},
        {R"({"body":"အဆင့်မြှင့် 1.0.4"})", false},
        {R"({"title":"ဗားရှင်း 2.0"})", true},
        // Not an update notice: Android and 1.0.N alone do not hide it.
        {R"({"title":"Android and 1.0.7 talk"})", true},
        {R"({"kind":"NEWS","title":"Hello","body":"1.0.7"})", true},
        // Everything else is shown, missing or odd fields included.
        {R"({})", true},
        {R"({"title":null,"body":5,"platform":7})", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visibleOnWindows(parse(c.message)), c.shown) << c.message;
    }
}

// A missing or null list means no rows, and entries that are not objects are dropped while the
// others keep their order.
TEST(NewsRules, Rows) {
    EXPECT_EQ(rows(parse(R"({"success":true})"), "messages"), Json::array());
    EXPECT_EQ(rows(parse(R"({"messages":null})"), "messages"), Json::array());
    EXPECT_EQ(rows(parse(R"({"messages":[{"id":"a"},1,"x",[],null,{"id":"b"}]})"), "messages"),
              parse(R"([{"id":"a"},{"id":"b"}])"));
    // A list of the wrong type throws instead of passing for an empty feed, so a caller can keep
    // the messages it already has.
    for (const char* bad : {R"({"messages":{}})", R"({"messages":"[]"})", R"({"messages":3})"}) {
        EXPECT_THROW(rows(parse(bad), "messages"), FormatError) << bad;
    }
}

TEST(NewsRules, WindowsUpdateAndAlerts) {
    struct Case {
        const char* config;
        const char* messages;
        bool update;
        int alerts;
    };
    // Build 10 counts as newer and 9 does not. A string, a fraction or a negative number is no
    // update. The largest value, 2^64 - 1, would turn into -1 if read as signed, yet it must count
    // as newer. Of the five messages only the one with a readAt text is read, which leaves 4
    // alerts.
    const Case cases[] = {
        {R"({"windowsLatestBuild":10})", "[]", true, 1},
        {R"({"windowsLatestBuild":9})", "[]", false, 0},
        {R"({"windowsLatestBuild":"10"})", "[]", false, 0},
        {R"({"windowsLatestBuild":10.5})", "[]", false, 0},
        {R"({"windowsLatestBuild":-3})", "[]", false, 0},
        {R"({"windowsLatestBuild":18446744073709551615})", "[]", true, 1},
        {R"({})", R"([{"id":1},{"receipt":{}},{"receipt":{"readAt":"2024"}},{"receipt":null},
                      {"receipt":{"readAt":null}}])",
         false, 4},
        {R"({"windowsLatestBuild":12})", R"([{"receipt":{"readAt":"x"}}])", true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowsUpdate(parse(c.config)), c.update) << c.config;
        EXPECT_EQ(alerts(parse(c.messages), parse(c.config)), c.alerts) << c.messages;
    }
}

// Surrounding white space is trimmed before the text is compared or shown, and numbers and
// booleans become their text, so 42 gives "42".
TEST(NewsRules, AnnouncementTextAndWhenItShows) {
    EXPECT_EQ(announcement(parse(R"({})")), QString());
    EXPECT_EQ(announcement(parse(R"({"announcement":null})")), QString());
    EXPECT_EQ(announcement(parse(R"({"announcement":"  Hello \n"})")), QStringLiteral("Hello"));
    EXPECT_EQ(announcement(parse(R"({"announcement":"   "})")), QString());
    EXPECT_EQ(announcement(parse(R"({"announcement":42})")), QStringLiteral("42"));
    EXPECT_EQ(announcement(parse(R"({"announcement":true})")), QStringLiteral("true"));

    const QString hello = QStringLiteral("Hello");
    // An announcement shows when it is not empty, differs from the stored one and neither flag is
    // set; each refusal below breaks just one of these conditions.
    EXPECT_TRUE(announces(hello, "", false, false));
    EXPECT_TRUE(announces(hello, "Older", false, false));
    EXPECT_FALSE(announces(hello, "Hello", false, false));
    EXPECT_FALSE(announces(QString(), "", false, false));
    EXPECT_FALSE(announces(hello, "", true, false));
    EXPECT_FALSE(announces(hello, "", false, true));
}

TEST(NewsRules, InboxPage) {
    // The second message has a numeric id and no title, the third no id and no body, so the
    // fallbacks of a card are covered along with the ordinary case.
    const Json messages = parse(R"([
        {"id":"m1","title":"Welcome","body":"Hi","receipt":null},
        {"id":7,"body":"No title","receipt":{"readAt":"2026-01-01"}},
        {"title":"No id"}])");
    const QVariantMap page = inboxPage(messages, parse(R"({"windowsLatestBuild":10})"), false);
    EXPECT_TRUE(page.value("updateRow").toBool());
    EXPECT_FALSE(page.value("empty").toBool());
    const QVariantList cards = page.value("cards").toList();
    ASSERT_EQ(cards.size(), 3);
    const QVariantMap first = cards[0].toMap(), second = cards[1].toMap(), third = cards[2].toMap();
    EXPECT_EQ(first.value("title").toString(), QStringLiteral("Welcome"));
    EXPECT_TRUE(first.value("unread").toBool());
    EXPECT_TRUE(first.value("canMarkRead").toBool());
    // Ids leave as strings whatever their JSON type, so 7 becomes "7".
    EXPECT_EQ(second.value("id").toString(), QStringLiteral("7"));
    EXPECT_EQ(second.value("title").toString(), QStringLiteral("Vamunet"));
    EXPECT_FALSE(second.value("unread").toBool());
    EXPECT_FALSE(second.value("canMarkRead").toBool());
    EXPECT_EQ(third.value("body").toString(), QString());
    EXPECT_TRUE(third.value("unread").toBool());
    EXPECT_FALSE(third.value("canMarkRead").toBool()) << "no id, no receipt path";

    // The update row stands in for "No messages"; without it an empty feed says so.
    EXPECT_FALSE(inboxPage(Json::array(), parse(R"({"windowsLatestBuild":10})"), false)
                     .value("empty")
                     .toBool());
    // The page is empty only when both the cards and the update row are missing.
    EXPECT_TRUE(inboxPage(Json::array(), Json::object(), true).value("empty").toBool());
}

}  // namespace
}  // namespace vamu::services
