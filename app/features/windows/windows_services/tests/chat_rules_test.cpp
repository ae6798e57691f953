/*
 * Checks the pure rules of the support chat, the state that guards its loads, and the page built
 * from both, without a screen or a service. Tickets are small JSON literals that go through the
 * same path as a real load: the direct ticket and the other tickets are picked out, taken into a
 * ChatState and turned into a ChatPage. Most tests are tables of cases whose failure message names
 * the input. The time test changes the time zone of the whole process and restores it afterwards.
 */
#include "app/features/windows/windows_services/chat_rules.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <ctime>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_services/chat_page.h"
#include "app/features/windows/windows_services/news_rules.h"

namespace vamu::services {
namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// Two direct tickets show that the first one wins; the numeric id and the null directClientId
// cover the forms that could be mistaken for a missing id or a direct ticket.
const Json kTickets = Json::parse(R"([
    {"id":"t1","subject":"Refund"},
    {"id":"d1","directClientId":"c-9","subject":"Support chat"},
    {"id":"d2","directClientId":"c-9"},
    {"id":7,"subject":"Numbered"},
    {"id":"n1","directClientId":null,"subject":"Null client"}])");

TEST(ChatRules, DirectChatAndOtherTickets) {
    struct Case {
        std::optional<std::string> chatId;
        std::optional<std::string> found;
    };
    // No selection means the direct conversation, while an empty text is a selection that matches
    // nothing.
    const Case cases[] = {
        {std::nullopt, "d1"},  // the first ticket that carries a directClientId
        {"t1", "t1"},
        {"d2", "d2"},  // a selection may name a direct ticket too
        {"7", "7"},    // a numbered id as the picker writes it
        {"missing", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Json> ticket = directChat(kTickets, c.chatId);
        ASSERT_EQ(ticket.has_value(), c.found.has_value()) << c.chatId.value_or("(direct)");
        if (ticket) {
            EXPECT_EQ(recordId(*ticket), *c.found);
        }
    }
    // A null directClientId counts as absent, so neither ticket is direct.
    EXPECT_FALSE(
        directChat(parse(R"([{"id":"a"},{"id":"b","directClientId":null}])"), std::nullopt));

    std::vector<std::string> others;
    for (const Json& t : otherTickets(kTickets)) {
        others.push_back(recordId(t));
    }
    // Both direct tickets are left out, d2 as well, although the direct conversation is d1.
    EXPECT_EQ(others, (std::vector<std::string>{"t1", "7", "n1"}));

    // An answer without the key is an empty list, and entries that are not objects are dropped; an
    // object in place of the list is an error, so a malformed answer is not taken for "no
    // tickets".
    EXPECT_EQ(ticketRows(parse(R"({"success":true})")), Json::array());
    EXPECT_EQ(ticketRows(parse(R"({"tickets":[{"id":"a"},3,"x",null]})")).size(), 1u);
    EXPECT_THROW(ticketRows(parse(R"({"tickets":{"id":"a"}})")), FormatError);
}

TEST(ChatRules, ReplyAllowed) {
    const std::optional<Json> none;
    const std::optional<Json> open = parse(R"({"id":"t"})");
    const std::optional<Json> enabled = parse(R"({"id":"t","userReplyEnabled":true})");
    const std::optional<Json> closed = parse(R"({"id":"t","userReplyEnabled":false})");
    const std::optional<Json> odd = parse(R"({"id":"t","userReplyEnabled":"no"})");
    struct Case {
        bool loaded, task;
        std::optional<std::string> chatId;
        // A reference, so the optionals above must outlive the table; a temporary here would
        // dangle.
        const std::optional<Json>& ticket;
        bool allowed;
    };
    // Every condition has to hold: the chat is loaded, no task runs, the ticket is not closed, and
    // a chosen ticket exists. The cases break them one at a time.
    const Case cases[] = {
        {true, false, std::nullopt, none, true},  // the first message opens the conversation
        {true, false, std::nullopt, open, true},
        {true, false, "t", enabled, true},
        {true, false, "t", odd, true},  // only an explicit false closes it
        {true, false, "t", closed, false},
        {true, false, std::nullopt, closed, false},
        {false, false, std::nullopt, open, false},
        {true, true, std::nullopt, open, false},
        {true, false, "t", none, false},  // a chosen ticket that is not there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replyAllowed(c.loaded, c.task, c.chatId, c.ticket), c.allowed)
            << c.loaded << c.task << c.chatId.value_or("-") << (c.ticket ? c.ticket->dump() : "");
    }
}

// The limits are 2 and 4000 as QString counts, not visible characters: a single emoji passes as
// two units, and 2000 of them fill the limit exactly.
TEST(ChatRules, ReplyLengthCountsUtf16Units) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x99\x82");  // two code units
    struct Case {
        QString text;
        bool allowed;
    };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("a"), false},
        {QStringLiteral("ab"), true},
        {QStringLiteral(" a ").trimmed(), false},
        {emoji, true},
        {QString(4000, QLatin1Char('x')), true},
        {QString(4001, QLatin1Char('x')), false},
        {emoji.repeated(2000), true},
        {emoji.repeated(2000) + QLatin1Char('x'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replyLengthAllowed(c.text), c.allowed) << c.text.size();
    }
}

TEST(ChatRules, NewTicketBodyKeepsItsFieldsInOrder) {
    // The comparison is on the dumped text, so the order of the fields counts too. The identity's
    // members come first and the message keeps its Burmese letters unescaped.
    const Json identity = {{"hwid", "win-x"}};
    EXPECT_EQ(newTicketBody(identity, QString::fromUtf8("ပုံ")).dump(),
              R"({"hwid":"win-x","directChat":true,"category":"OTHER","subject":"Support chat",)"
              R"("message":"ပုံ","platform":"windows","appVersion":"windows-9.20",)"
              R"("deviceLabel":"Windows PC"})");
}

TEST(ChatRules, EveryIdIsOnePathSegment) {
    struct Case {
        const char* ticket;
        const char* action;
        std::string path;
    };
    // The third id tries to climb to another path and to add a query; encoded, it stays one
    // segment between the fixed parts. An id that is empty, missing or an object gives an empty
    // path instead of one with a gap.
    const Case cases[] = {
        {R"({"id":"T-1"})", "client-reply", "/api/support-tickets/T-1/client-reply"},
        {R"({"id":12})", "client-attachment", "/api/support-tickets/12/client-attachment"},
        {R"({"id":"../../api/app/servers?x#y"})", "client-reply",
         "/api/support-tickets/%2E%2E%2F%2E%2E%2Fapi%2Fapp%2Fservers%3Fx%23y/client-reply"},
        {R"({"id":""})", "client-reply", ""},
        {R"({"subject":"no id"})", "client-reply", ""},
        {R"({"id":{"a":1}})", "client-reply", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ticketPath(parse(c.ticket), c.action), c.path) << c.ticket;
    }
    // The attachment's id is encoded by the same rule as the ticket's: the space, the slash and
    // both dots are escaped.
    EXPECT_EQ(attachmentPath(parse(R"({"id":"T-1"})"), "A 1/.."),
              "/api/support-tickets/T-1/client-attachments/A%201%2F%2E%2E");
    EXPECT_EQ(attachmentPath(parse(R"({"id":"T-1"})"), ""), "");
    EXPECT_EQ(attachmentPath(parse(R"({})"), "A-1"), "");
}

// Sets the process's time zone for one test and puts the old one back.
class LocalZone {
public:
    // The old value is read in the initialisers, before the body overwrites it.
    explicit LocalZone(const char* zone)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so a changed TZ takes effect for certain after
        // this call.
        tzset();
    }
    ~LocalZone() {
        // An unset variable and an empty one can mean different zones, so the variable is removed
        // again if it was not there before.
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

TEST(ChatRules, TheTimeLineIsLocalTime) {
    // POSIX writes the offset with the opposite sign, so -6:30 lies east of UTC. The named object
    // keeps the zone until the test ends.
    const LocalZone zone("<+0630>-6:30");  // six and a half hours east of UTC, no summer time
    struct Case {
        const char* message;
        const char* line;
    };
    // 20:00 at +02:00 is 18:00 UTC, and six and a half hours later it is 00:30 of the next day.
    // Fractions of a second are cut off. A date without a time, an impossible month and a value
    // that is no text give an empty line.
    const Case cases[] = {
        {R"({"createdAt":"2024-03-05T10:20:30Z"})", "2024-03-05 16:50:30"},
        {R"({"createdAt":"2024-03-05T10:20:30.987Z"})", "2024-03-05 16:50:30"},
        {R"({"createdAt":"2024-03-05T20:00:00+02:00"})", "2024-03-06 00:30:00"},
        {R"({"createdAt":"2024-03-05T10:20:30-05:00"})", "2024-03-05 21:50:30"},
        {R"({"createdAt":"2024-03-05T10:20:30"})", "2024-03-05 10:20:30"},  // taken as local
        {R"({"createdAt":"2024-12-31T23:59:59Z"})", "2025-01-01 06:29:59"},
        {R"({"createdAt":"2024-03-05"})", ""},
        {R"({"createdAt":"yesterday"})", ""},
        {R"({"createdAt":"2024-13-05T10:20:30Z"})", ""},
        {R"({"createdAt":1709634030})", ""},
        {R"({"createdAt":null})", ""},
        {R"({})", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeLine(parse(c.message)), QString::fromUtf8(c.line)) << c.message;
    }
}

// startLoad returns the selection the load was started for, wrapped in an optional that is empty
// while another load runs. takeLoad compares that selection with the present one, which is how a
// late answer for a conversation the user has left is refused.
TEST(ChatState, ASelectionResetsThePageAndDropsOlderAnswers) {
    ChatState chat;
    ASSERT_TRUE(chat.startLoad().has_value());
    EXPECT_FALSE(chat.startLoad().has_value()) << "one load at a time";
    EXPECT_TRUE(chat.takeLoad(std::nullopt, parse(R"({"id":"d"})"), Json::array()));
    chat.endLoad();
    chat.setComposer(QStringLiteral("draft"));
    EXPECT_FALSE(chat.select(std::nullopt)) << "the same selection keeps the page";
    EXPECT_TRUE(chat.chatLoaded());
    EXPECT_EQ(chat.composer(), QStringLiteral("draft"));

    // The load starts for the direct conversation, and the selection moves to t1 before its answer
    // arrives.
    const auto startedFor = chat.startLoad();
    ASSERT_TRUE(startedFor.has_value());
    EXPECT_TRUE(chat.select(std::string("t1")));
    EXPECT_FALSE(chat.chatLoaded());
    EXPECT_FALSE(chat.ticket().has_value());
    EXPECT_TRUE(chat.composer().isEmpty());
    // The answer belongs to the old selection; taking it would show the direct conversation under
    // t1.
    EXPECT_FALSE(chat.takeLoad(*startedFor, parse(R"({"id":"d"})"), Json::array()));
    EXPECT_FALSE(chat.chatLoaded());
    // A refused load still has to be ended, or the flag would block the next one.
    chat.endLoad();

    // The composer is compared trimmed with what was sent, so the surrounding spaces do not keep
    // the text.
    chat.setComposer(QStringLiteral("  hello  "));
    chat.sent(QStringLiteral("hello"));
    EXPECT_TRUE(chat.composer().isEmpty());
    // Typing that went on while the message was on its way differs from the sent text and must not
    // be lost.
    chat.setComposer(QStringLiteral("hello, and more"));
    chat.sent(QStringLiteral("hello"));
    EXPECT_EQ(chat.composer(), QStringLiteral("hello, and more"));
}

// The page for a state that a load left.
ChatPage pageAfterLoad(const std::optional<std::string>& chatId, const Json& tickets,
                       bool taskRunning = false, bool burmese = false) {
    // The selection comes first, because takeLoad refuses an answer for any other one. The load is
    // not ended, which does no harm as the state is thrown away here.
    ChatState chat;
    chat.select(chatId);
    chat.startLoad();
    chat.takeLoad(chatId, directChat(tickets, chatId), otherTickets(tickets));
    return chatPage(chat, taskRunning, burmese);
}

// Reads the labels in the order the picker shows them.
QStringList labels(const ChatPage& page) {
    QStringList out;
    for (const QVariant& item : page.page.value("pickerItems").toList()) {
        out.append(item.toMap().value("label").toString());
    }
    return out;
}

TEST(ChatPageModel, ThePicker) {
    const Json direct = parse(R"([{"id":"d","directClientId":1}])");
    ChatPage page = pageAfterLoad(std::nullopt, direct);
    EXPECT_FALSE(page.page.value("pickerShown").toBool()) << "no other tickets, no selection";

    page = pageAfterLoad(std::nullopt, kTickets, false, true);
    EXPECT_TRUE(page.page.value("pickerShown").toBool());
    // The first item stands for the direct conversation and takes its label from the text table,
    // hence Burmese; the others show the subjects the service sent.
    EXPECT_EQ(labels(page),
              (QStringList{QString::fromUtf8("အကူအညီ"), "Refund", "Numbered", "Null client"}));
    EXPECT_EQ(page.page.value("pickerIndex").toInt(), 0);
    // A null id is what choosing the direct conversation sends back; the numeric id 7 arrives as
    // text.
    EXPECT_TRUE(page.page.value("pickerItems").toList().at(0).toMap().value("id").isNull());
    EXPECT_EQ(page.page.value("pickerItems").toList().at(2).toMap().value("id").toString(), "7");
    EXPECT_TRUE(page.page.value("pickerEnabled").toBool());

    page = pageAfterLoad(std::string("7"), kTickets, true);
    // Item 0 is the direct conversation and t1 is item 1, so ticket 7 is item 2.
    EXPECT_EQ(page.page.value("pickerIndex").toInt(), 2);
    EXPECT_FALSE(page.page.value("pickerEnabled").toBool()) << "a task runs";

    // A selection the service no longer lists among the other tickets keeps an item of its own.
    page = pageAfterLoad(std::string("d2"), kTickets);
    // d2 is a direct ticket and so not among the others; its own item follows the direct one and
    // three others, at index 4, labelled with its id.
    EXPECT_EQ(labels(page).last(), QStringLiteral("d2"));
    EXPECT_EQ(page.page.value("pickerIndex").toInt(), 4);
    page = pageAfterLoad(std::string("gone"), direct);
    EXPECT_TRUE(page.page.value("pickerShown").toBool()) << "a selection shows the picker";
    EXPECT_EQ(labels(page), (QStringList{"Support Chat", "gone"}));
    EXPECT_FALSE(page.page.value("replyEnabled").toBool());
}

TEST(ChatPageModel, BubblesNewestFirstAndTheEmptyLine) {
    ChatState chat;
    // Before a load the page cannot know whether there are messages, so it says it is loading and
    // takes no reply.
    EXPECT_EQ(chatPage(chat, false, false).page.value("emptyText").toString(),
              QString::fromUtf8("Loading conversation…"));
    EXPECT_EQ(chatPage(chat, false, true).page.value("emptyText").toString(),
              QString::fromUtf8("ဖွင့်နေသည်…"));
    EXPECT_FALSE(chatPage(chat, false, false).page.value("replyEnabled").toBool());

    // Loaded without a ticket: the hint replaces the loading line, and a reply is allowed because
    // it opens the conversation.
    const ChatPage empty = pageAfterLoad(std::nullopt, Json::array());
    EXPECT_FALSE(empty.page.value("messagesShown").toBool());
    EXPECT_EQ(empty.page.value("emptyText").toString(), QStringLiteral("How can we help?"));
    EXPECT_TRUE(empty.page.value("replyEnabled").toBool());

    const ChatPage page = pageAfterLoad(std::nullopt, parse(R"([{"id":"d","directClientId":1,
        "messages":[{"sender":"USER","body":"Hello","createdAt":"2024-03-05T10:20:30"},
                    "not a message",
                    {"sender":"SUPPORT","attachments":[{"id":"a1"},{"id":""},{"name":"x"},{"id":9}]},
                    {"sender":"user","body":"lower-case sender is support"}]}])"));
    EXPECT_TRUE(page.page.value("messagesShown").toBool());
    // The service sends the oldest first and the page turns that round; the entry that is no
    // object is dropped, so four entries give three bubbles.
    ASSERT_EQ(page.messages.size(), 3);
    const QVariantMap newest = page.messages[0].toMap();
    const QVariantMap middle = page.messages[1].toMap();
    const QVariantMap oldest = page.messages[2].toMap();
    EXPECT_EQ(oldest.value("body").toString(), QStringLiteral("Hello"));
    EXPECT_TRUE(oldest.value("mine").toBool());
    EXPECT_EQ(oldest.value("time").toString(), QStringLiteral("2024-03-05 10:20:30"));
    // Ids count from the oldest message, so it has 0 although it stands last in the list.
    EXPECT_EQ(oldest.value("id").toInt(), 0);
    EXPECT_EQ(middle.value("body").toString(), QString());
    EXPECT_FALSE(middle.value("mine").toBool());
    // Attachments without a usable id are dropped, as they could not be fetched; the number 9
    // becomes "9".
    EXPECT_EQ(middle.value("attachments").toStringList(), (QStringList{"a1", "9"}));
    EXPECT_EQ(middle.value("time").toString(), QString());
    EXPECT_FALSE(newest.value("mine").toBool());

    // The ticket needs no id to be the direct one: its directClientId is enough.
    const ChatPage odd = pageAfterLoad(std::nullopt, parse(R"([{"directClientId":1,
        "messages":{"sender":"USER"}}])"));
    EXPECT_TRUE(odd.messages.isEmpty()) << "messages that are not a list show none";
}

}  // namespace
}  // namespace vamu::services
