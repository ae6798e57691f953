// The Support Chat page, the image confirmation and the image viewer on the offscreen platform
// over the real controller, found by name and clicked with the mouse; the conversation comes
// from the local HTTPS stand-in service's support desk where a test needs it. Screenshots of a
// conversation, the picker, the confirmation and the viewer in both themes and languages go to
// the temporary folder.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QWheelEvent>

#include "app/core/app_values.h"
#include "app/features/windows/windows_desktop/tests/screen_fixture.h"
#include "app/features/windows/windows_services/chat_rules.h"
#include "app/features/windows/windows_services/tests/screen_service.h"
#include "app/features/windows/windows_services/tests/services_door.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "testing/tunnel/demo_chat.h"

namespace vamu::desktop::testing {
namespace {

using vamu::testing::ChatDeskOptions;

// The local service with a support desk that answers at once.
struct ChatService : ScreenService {
    // Registered on the service this struct inherits, so the desk's paths answer as soon as the
    // object exists; the zero delay keeps the waits short.
    std::shared_ptr<vamu::testing::ChatDesk> desk = vamu::testing::answerChatPaths(
        service, ChatDeskOptions{std::chrono::milliseconds(0), true});
};

// The conversation as a load leaves it, without a service.
void load(Screen& screen, const std::optional<std::string>& chatId, const Json& tickets) {
    // Changes the state inside a redraw so that the screen picks it up. The calls follow a real
    // load: select, start, take, end; without the last one, the next call's startLoad would be
    // refused.
    screen.redraw([&] {
        services::ChatState& chat = services::ServicesTestDoor::chat(screen.services);
        chat.select(chatId);
        chat.startLoad();
        chat.takeLoad(chatId, services::directChat(tickets, chatId),
                      services::otherTickets(tickets));
        chat.endLoad();
    });
}

// The confirmation is up for the present question (not the last one still fading out).
bool asking(Screen& screen) {
    // The state alone turns true before the button can be clicked, and the button alone may still
    // belong to the dialog that is fading out, so both are asked.
    return screen.layout.confirmation().value("open").toBool() && screen.shown("confirmAccept");
}

// An invalid colour for a missing item makes the comparison fail instead of crashing the test.
QColor colorOf(QQuickItem* item) {
    return item ? item->property("color").value<QColor>() : QColor();
}

// Read from the live theme, so the expected colours follow whichever mode is set.
QColor themeColor(Screen& screen, const char* name) {
    return screen.layout.theme()->property("colors").toMap().value(name).value<QColor>();
}

// One long and one short user message test both ends of the bubble width, the answer between them
// carries an attachment, and the long subject of T-7 gives the picker something to fit.
const Json kConversation = Json::parse(R"([
    {"id":"D-1","directClientId":"c-1","subject":"Support chat","messages":[
        {"sender":"USER","body":"The Tokyo server drops every few minutes since this morning. Is something going on?",
         "createdAt":"2024-03-05T10:20:30Z"},
        {"sender":"SUPPORT","body":"Thanks for telling us. Here is the server list we see right now.",
         "attachments":[{"id":"A-1"}],"createdAt":"2024-03-05T10:22:00Z"},
        {"sender":"USER","body":"Thanks!","createdAt":"2024-03-05T10:23:10Z"}]},
    {"id":"T-7","subject":"Refund for the yearly plan that I bought twice by mistake last week"}])");

TEST(ChatScreen, BubblesPickerAndTheComposerRule) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    identify(screen);
    // Sets the page directly instead of navigating, which leaves the chat in its state before a
    // load.
    screen.redraw([&] { fieldsOf(screen.tunnel).page = SupportChatPage; });
    ASSERT_TRUE(screen.shown("chatEmpty"));
    EXPECT_EQ(screen.textOf("chatEmpty"), QString::fromUtf8("Loading conversation…"));
    EXPECT_FALSE(screen.item("chatComposer")->isEnabled());
    EXPECT_FALSE(screen.shown("chatPicker")) << "no other tickets and no selection";

    // An empty list of tickets is a finished load: the hint appears and the controls open, since
    // the first message creates the conversation.
    load(screen, std::nullopt, Json::array());
    EXPECT_EQ(screen.textOf("chatEmpty"), QStringLiteral("How can we help?"));
    EXPECT_TRUE(screen.item("chatComposer")->isEnabled());
    EXPECT_TRUE(screen.item("chatAddImage")->isEnabled());
    EXPECT_TRUE(screen.item("chatSend")->isEnabled());
    EXPECT_EQ(screen.item("chatComposer")->property("placeholderText").toString(), "Message");
    // The field stops at the upper limit of the reply rule; a text that is too short is left for
    // sending to refuse.
    EXPECT_EQ(screen.item("chatComposer")->property("maximumLength").toInt(), 4000);

    load(screen, std::nullopt, kConversation);
    EXPECT_FALSE(screen.shown("chatEmpty"));
    ASSERT_TRUE(screen.shown("chatPicker"));
    // The direct conversation and T-7. The closed picker shows the label from the text table, not
    // the ticket's own subject "Support chat".
    EXPECT_EQ(screen.item("chatPicker")->property("count").toInt(), 2);
    EXPECT_EQ(screen.item("chatPicker")->property("displayText").toString(), "Support Chat");

    // Newest at the bottom: the last message is bubble 0, the first one bubble 2.
    QQuickItem* list = screen.item("chatMessages");
    QQuickItem* newest = screen.item("chatBubble_0");
    QQuickItem* support = screen.item("chatBubble_1");
    QQuickItem* oldest = screen.item("chatBubble_2");
    ASSERT_TRUE(list && newest && support && oldest);
    // The items have different parents, so their rectangles are compared in scene coordinates.
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QRectF last = newest->mapRectToScene(QRectF(0, 0, newest->width(), newest->height()));
    const QRectF first = oldest->mapRectToScene(QRectF(0, 0, oldest->width(), oldest->height()));
    const QRectF answer =
        support->mapRectToScene(QRectF(0, 0, support->width(), support->height()));
    // A conversation opens at its latest message, so the newest bubble must end where the list
    // does, within two pixels for rounding and margins.
    EXPECT_NEAR(last.bottom(), shown.bottom(), 2) << "held at its bottom end";
    EXPECT_LT(first.top(), answer.top());
    EXPECT_LT(answer.top(), last.top());
    EXPECT_GT(first.left(), answer.left()) << "the user's messages stand at the right";
    // Both user bubbles share their right edge although their widths differ.
    EXPECT_NEAR(first.right(), last.right(), 1);
    EXPECT_LE(first.width(), 500);
    EXPECT_GT(first.width(), 300) << "a long message fills its bubble";
    EXPECT_LT(last.width(), 200) << "a short one keeps a small bubble";
    EXPECT_EQ(colorOf(oldest), themeColor(screen, "primaryContainer"));
    EXPECT_EQ(colorOf(support), themeColor(screen, "surfaceContainerHigh"));
    EXPECT_GT(oldest->property("radius").toDouble(), 0);
    QQuickItem* body = screen.item("chatBody_2");
    ASSERT_NE(body, nullptr);
    // Together these let the user copy a message with the mouse but not change it.
    EXPECT_TRUE(body->property("selectByMouse").toBool());
    EXPECT_TRUE(body->property("readOnly").toBool());
    // The name is built from the bubble and the attachment's place in it: bubble 1 has one
    // attachment, bubble 2 has none and so no such item.
    EXPECT_TRUE(screen.shown("chatViewImage_1_0"));
    EXPECT_EQ(screen.item("chatViewImage_2_0"), nullptr);
    EXPECT_FALSE(screen.textOf("chatTime_2").isEmpty());
    // The expected text is converted in the machine's own zone, so the test holds wherever it
    // runs.
    EXPECT_EQ(screen.textOf("chatTime_2"), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC)
                                               .toLocalTime()
                                               .toString("yyyy-MM-dd HH:mm:ss"));

    // A closed ticket shows its messages and takes no reply.
    Json closed = kConversation;
    // Set on the direct ticket, the first of the list; an absent value, as before, leaves it open.
    closed[0]["userReplyEnabled"] = false;
    load(screen, std::nullopt, closed);
    EXPECT_TRUE(screen.shown("chatBubble_0"));
    EXPECT_FALSE(screen.item("chatComposer")->isEnabled());
    EXPECT_FALSE(screen.item("chatAddImage")->isEnabled());
    EXPECT_FALSE(screen.item("chatSend")->isEnabled());

    // Both fields change in one redraw: the running task locks the picker, and the language
    // reaches its label and the placeholder.
    screen.redraw([&] {
        fieldsOf(screen.tunnel).preferences.burmese = true;
        fieldsOf(screen.tunnel).taskRunning = true;
    });
    EXPECT_FALSE(screen.item("chatPicker")->isEnabled()) << "a task runs";
    EXPECT_EQ(screen.item("chatPicker")->property("displayText").toString(),
              QString::fromUtf8("အကူအညီ"));
    EXPECT_EQ(screen.item("chatComposer")->property("placeholderText").toString(),
              QString::fromUtf8("စာရေးရန်"));
}

TEST(ChatScreen, AConversationWithTheServiceEnterThePickerAndTheViewer) {
    ChatService chat;
    // A second ticket makes the picker appear; without one, and with nothing selected, it stays
    // hidden.
    chat.desk->addTicket(kHwid,
                         Json{{"id", "T-90"}, {"subject", "Refund"}, {"messages", Json::array()}});
    Screen screen(1000, 760, chat.configure());
    ASSERT_TRUE(screen.root);
    identify(screen);
    screen.click("nav_2");
    // The conversation can be there before its task has ended. The second wait matters because a
    // task started while another runs is dropped, and so would the send below be.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.services.chatState().chatLoaded(); }));
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.tunnel.fields().taskRunning; }));
    screen.settle();
    EXPECT_EQ(screen.textOf("chatEmpty"), QStringLiteral("How can we help?"));
    ASSERT_TRUE(screen.shown("chatPicker")) << "another ticket of the device";

    screen.click("chatComposer");
    screen.type(QStringLiteral("Hello support"));
    // Typing reaches the state behind the screen, which is where sending takes its text from.
    EXPECT_EQ(screen.services.chatState().composer(), QStringLiteral("Hello support"));
    // Return has to send just as the button does.
    QTest::keyClick(&screen.window, Qt::Key_Return);
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        // The count shows that the message opened a new ticket, and the idle flag that the reload
        // after it is done as well.
        return chat.count("/api/support-tickets") == 1 && !screen.tunnel.fields().taskRunning;
    }));
    screen.settle();
    // The composer empties once its text is sent, since nothing was typed meanwhile.
    EXPECT_EQ(screen.item("chatComposer")->property("text").toString(), QString());
    ASSERT_TRUE(screen.shown("chatBubble_1"));
    // Bubble 0 is support's answer, so the user's own message has moved up to 1.
    EXPECT_EQ(screen.item("chatBody_1")->property("text").toString(), "Hello support");
    ASSERT_TRUE(screen.shown("chatViewImage_0_0")) << "support answered with a picture";

    screen.click("chatViewImage_0_0");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("viewerImage"); }));
    // The viewer opens while its task may still be finishing; later steps need the controller
    // idle.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.tunnel.fields().taskRunning; }));
    screen.settle();
    QQuickItem* image = screen.item("viewerImage");
    // Image.Ready: the picture decoded (a data URL may decode off the main thread).
    EXPECT_TRUE(vamu::testing::spinUntil([&] { return image->property("status").toInt() == 1; }));
    // The width of the picture itself, not of its place on the screen: it arrived whole and was
    // not scaled down on the way.
    EXPECT_EQ(image->property("sourceSize").toSizeF().width(), 1280);
    QQuickItem* flick = screen.item("viewerFlick");
    // The window is 1000 wide, so the viewer has to take more than 850 of it.
    EXPECT_GT(flick->width(), 0.85 * 1000);
    EXPECT_DOUBLE_EQ(flick->property("zoom").toDouble(), 1.0);
    const QPoint centre =
        flick->mapToScene(QPointF(flick->width() / 2, flick->height() / 2)).toPoint();
    // A wheel step is 120 units, so 240 is two steps. The event is sent to the window at the
    // viewer's centre and finds its item as a real one would.
    QWheelEvent wheel(centre, screen.window.mapToGlobal(centre), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&screen.window, &wheel);
    screen.settle();
    // Each step multiplies the zoom by 1.25, and 1.25 times 1.25 is 1.5625.
    EXPECT_NEAR(flick->property("zoom").toDouble(), 1.5625, 0.01) << "two wheel steps in";
    // The content is now wider than its frame, so the picture can be dragged.
    EXPECT_GT(flick->property("contentWidth").toDouble(), flick->width());
    // A point in the window's corner, outside the picture, where a click closes the viewer.
    QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(vamu::testing::spinUntil([&] { return !screen.shown("viewerImage"); }));
    // The closing must reach the state as well; otherwise the next redraw could bring the viewer
    // back.
    EXPECT_FALSE(screen.services.viewer().value("open").toBool());

    // Choosing the other ticket navigates to it and loads it.
    screen.layout.navigate(SupportChatPage, QStringLiteral("T-90"));
    // Navigating to another ticket resets the page, so chatLoaded turns true again only with the
    // new ticket's load.
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        return screen.services.chatState().chatLoaded() && !screen.tunnel.fields().taskRunning;
    }));
    screen.settle();
    // The label is now the chosen ticket's subject, and its empty message list brings the hint
    // back.
    EXPECT_EQ(screen.item("chatPicker")->property("displayText").toString(), "Refund");
    EXPECT_EQ(screen.textOf("chatEmpty"), QStringLiteral("How can we help?"));
    EXPECT_EQ(screen.services.chatState().chatId(), std::optional<std::string>("T-90"));
}

// Walks through the image question twice over one picked file: going back must send nothing,
// accepting must upload it and show it in the conversation.
TEST(ChatScreen, TheImageIsConfirmedWithItsPreview) {
    ChatService chat;
    Screen screen(1000, 760, chat.configure());
    ASSERT_TRUE(screen.root);
    identify(screen);
    const QString path = screen.data.path() + "/screenshot.png";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(vamu::testing::demoPicture());
    // Closing writes the buffered bytes out; the app reads the file by its path and would
    // otherwise find it incomplete.
    file.close();
    // Takes the place of the system's file dialog: a request to pick an image is answered with
    // this path.
    screen.host.answer("pickImage", channel::Success{path.toStdString()});
    screen.click("nav_2");
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        return screen.services.chatState().chatLoaded() && !screen.tunnel.fields().taskRunning;
    }));
    screen.settle();

    // Picking runs as a task that waits at the confirmation, so the controller stays busy while
    // the question is up.
    screen.click("chatAddImage");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return asking(screen); }));
    screen.settle();
    EXPECT_EQ(screen.textOf("confirmTitle"), QStringLiteral("Send image?"));
    // The question shows the file's name without its folder.
    EXPECT_EQ(screen.textOf("confirmText"), QStringLiteral("screenshot.png"));
    ASSERT_TRUE(screen.shown("confirmImage"));
    EXPECT_EQ(screen.item("confirmImage")->height(), 220);
    EXPECT_EQ(screen.textOf("confirmBack"), QStringLiteral("Back"));
    EXPECT_EQ(screen.textOf("confirmAccept"), QStringLiteral("Confirm"));
    screen.click("confirmBack");
    // Waits for the dialog to fade out too, so that the next click lands on the button beneath it.
    ASSERT_TRUE(vamu::testing::spinUntil(
        [&] { return !screen.tunnel.fields().taskRunning && !screen.shown("confirmDialog"); }));
    // Going back must not even open a conversation for the picture.
    EXPECT_EQ(chat.count("/api/support-tickets"), 0);

    screen.click("chatAddImage");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return asking(screen); }));
    screen.settle();
    screen.click("confirmAccept");
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        // There was no conversation yet, so accepting first opens one, the desk's T-1, and then
        // uploads to it.
        return chat.count("/api/support-tickets/T-1/client-attachment") == 1 &&
               !screen.tunnel.fields().taskRunning;
    }));
    screen.settle();
    // Bubble 1 and not 0, because a newer message already stands below the upload.
    EXPECT_TRUE(screen.shown("chatViewImage_1_0")) << "the upload is in the conversation";
}

// Colour changes and popups animate for a moment; a picture waits them out.
constexpr int kTransitionMs = 400;

// Written to VAMU_SCREENSHOTS when it names a folder (the README's pictures come from there),
// else to a folder in the temporary directory.
TEST(ChatScreen, Screenshots) {
    // An empty variable counts like an unset one.
    const QString folder = qEnvironmentVariableIsEmpty("VAMU_SCREENSHOTS")
                               ? QDir::temp().filePath(QStringLiteral("vamunet-screens"))
                               : qEnvironmentVariable("VAMU_SCREENSHOTS");
    QDir().mkpath(folder);
    ChatService chat;
    // T-7 with its long subject gives the picker a second item to show.
    chat.desk->addTicket(kHwid, kConversation[1]);
    const QByteArray picture = vamu::testing::demoPicture();
    QTemporaryDir picks;  // what the host's file dialog picks, away from the pictures
    const QString path = picks.path() + "/screenshot.png";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(picture);
    file.close();
    Screen screen(1000, 760, chat.configure());
    ASSERT_TRUE(screen.root);
    identify(screen);
    screen.host.answer("pickImage", channel::Success{path.toStdString()});
    screen.click("nav_2");
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        return screen.services.chatState().chatLoaded() && !screen.tunnel.fields().taskRunning;
    }));
    // A first message, support's answer with its picture, and a reply.
    screen.services.setComposer(QStringLiteral("Hello, the Tokyo server drops every few minutes."));
    // Goes through runTask as a click would, but waits for the whole task, so the second message
    // finds the controller idle and is not dropped.
    vamu::testing::run(screen.services.runTask([&] { return screen.services.sendChat(); }));
    screen.services.setComposer(QStringLiteral("Thanks, I will try Singapore."));
    vamu::testing::run(screen.services.runTask([&] { return screen.services.sendChat(); }));
    screen.settle();
    // Newest first: support's second answer, the reply, then support's picture.
    ASSERT_TRUE(screen.shown("chatViewImage_2_0"));
    // The conversation is built once and each look photographs the same one, so the pictures
    // differ in theme and language alone.
    for (const Look& look : kLooks) {
        screen.setLook(look);
        const QString suffix = look.name() + "-1000.png";
        QTest::qWait(kTransitionMs);
        EXPECT_TRUE(screen.save(folder + "/chat-" + suffix));

        screen.click("chatPicker");
        QTest::qWait(kTransitionMs);
        EXPECT_TRUE(screen.save(folder + "/chat-picker-" + suffix));
        // Closes the open list, which would otherwise cover the next picture and swallow its first
        // click.
        QTest::keyClick(&screen.window, Qt::Key_Escape);
        QTest::qWait(kTransitionMs);

        screen.click("chatAddImage");
        // The wait asks for the present question, because from the second look on an earlier one
        // has been shown before.
        ASSERT_TRUE(vamu::testing::spinUntil([&] { return asking(screen); }));
        QTest::qWait(kTransitionMs);
        EXPECT_TRUE(screen.save(folder + "/chat-confirm-" + suffix));
        // Backs out each time, so no look adds a message and bubble 2 stays support's picture.
        screen.click("confirmBack");
        ASSERT_TRUE(vamu::testing::spinUntil(
            [&] { return !screen.tunnel.fields().taskRunning && !screen.shown("confirmDialog"); }));

        screen.click("chatViewImage_2_0");
        // The picture has to be decoded before it is saved, or the file would show an empty
        // viewer.
        ASSERT_TRUE(vamu::testing::spinUntil([&] {
            return screen.shown("viewerImage") && !screen.tunnel.fields().taskRunning &&
                   screen.item("viewerImage")->property("status").toInt() == 1;
        }));
        QTest::qWait(kTransitionMs);
        EXPECT_TRUE(screen.save(folder + "/chat-viewer-" + suffix));
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.shown("viewerImage"); }));
        // Lets the closed viewer settle before the next look changes the colours.
        screen.settle();
    }
    // The narrow window keeps the loop's last look, so the file name below fits as long as that
    // one is dark and Burmese.
    screen.resize(600, 760);
    QTest::qWait(kTransitionMs);
    EXPECT_TRUE(screen.save(folder + "/chat-dark-my-600.png"));
    // The theme is one object for the whole process; left in the last mode, it would carry over
    // into later tests.
    DesktopTheme::instance().setMode(DesktopTheme::System);
}

}  // namespace
}  // namespace vamu::desktop::testing
