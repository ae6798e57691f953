// The support chat over the real controller, against a scripted host and the local HTTPS
// stand-in service with its support desk (service_fixture.h, testing/tunnel/demo_chat.h); the
// housekeeping timer runs on a manual clock.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSignalSpy>

#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_services/services_texts.h"
#include "app/features/windows/windows_services/tests/service_fixture.h"
#include "app/features/windows/windows_services/tests/services_door.h"
#include "testing/gate.h"
#include "testing/run.h"
#include "testing/tunnel/demo_chat.h"

namespace vamu::services {
namespace {

using testing::RecordedRequest;
using testing::ScriptedAnswer;
using Json = nlohmann::ordered_json;

// The request body expected when a load or an attachment download identifies this device. It is
// compared as exact text, so a change in spacing or an extra key fails the tests that use it.
const std::string kIdentity = R"({"hwid":")" + kHwid + R"("})";

// Builds a file that counts as a PNG only by its eight signature bytes, padded with filler to
// exactly size bytes: png(300) is 8 signature bytes and 292 times 'p'. The size must be at least
// 8, since the signature is never shortened. It does not decode as a picture, so it suits only
// code that looks at the leading bytes and the length.
QByteArray png(qsizetype size) {
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a");
    bytes.append(QByteArray(size - bytes.size(), 'p'));
    return bytes;
}

// GoogleTest builds a new fixture for each test, so the desk and the recorded confirmations do not
// carry over between tests. Within one test they do, which is why tests that loop over cases clear
// asked_ themselves and give each case its own device or count requests relative to a starting
// number.
class ChatTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // With these options support adds no messages of its own, so the conversation holds just
        // what a test sends. A test that needs another behaviour registers its own answer for a
        // path afterwards, and that answer then takes over.
        desk_ = testing::answerChatPaths(*service_, testing::ChatDeskOptions{std::nullopt, false});
    }

    // A controller on the Support Chat page whose conversation has loaded.
    std::unique_ptr<tunnel::Tunnel> onChatPage() {
        auto t = identified();
        // A load answered while another page shows is dropped, so the page has to be set before a
        // test runs chat(). The load itself is left to the tests, after they have built their
        // DesktopServices.
        tunnel::fieldsOf(*t).page = SupportChatPage;
        return t;
    }

    // A file the host's picker answers with, and how often the confirmation was asked.
    void picks(const QByteArray& bytes, const QString& name = QStringLiteral("shot.png")) {
        const QString path = dir_.path() + "/" + name;
        QFile f(path);
        // A fatal assertion in a helper leaves only the helper. If the file can't be written, the
        // picker answer below is not set and the calling test still goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        // The picker hands over only a path and the code under test reads the file itself, so the
        // bytes must be on disk before the path is given out. Opening with WriteOnly also
        // truncates, which lets later cases reuse a name for a shorter file.
        f.close();
        host_.answer("pickImage", channel::Success{path.toStdString()});
    }
    void confirmWith(tunnel::Tunnel& t, bool answer) {
        // The coroutine reaches its captures through the closure stored in t.confirm, so that
        // closure must not be replaced while a confirmation is running. A confirmation that shows
        // no image is recorded with 0 bytes.
        t.confirm = [this, answer](QString title, QString text,
                                   std::optional<QByteArray> image) -> async::Task<bool> {
            asked_.push_back({title, text, image.value_or(QByteArray()).size()});
            co_return answer;
        };
    }

    // The path has to match in full: a request to a ticket's client-reply is not counted under
    // /api/support-tickets. Bodies come in the order of the requests, so back() is the latest.
    std::vector<std::string> bodiesTo(const std::string& path) const {
        std::vector<std::string> out;
        for (const RecordedRequest& r : requestsTo(path)) {
            out.push_back(r.body);
        }
        return out;
    }

    // One confirmation as the user would have seen it; of the image only the size is kept.
    struct Asked {
        QString title, text;
        qsizetype bytes;
    };
    // Shared with the handlers registered on the service, so a handler that holds its own copy can
    // outlive a change of this member.
    std::shared_ptr<testing::ChatDesk> desk_;
    std::vector<Asked> asked_;
};

TEST_F(ChatTest, TheFirstMessageOpensTheDirectTicketAndTheNextReplies) {
    auto t = onChatPage();
    DesktopServices services(*t);
    // Starts above zero so that the check for 0 below shows that the load cleared it.
    ServicesTestDoor::unreadChats(services) = 3;
    testing::run(services.chat());
    EXPECT_TRUE(services.chatState().chatLoaded());
    EXPECT_FALSE(services.chatState().ticket().has_value());
    EXPECT_EQ(services.unreadChats(), 0);
    EXPECT_EQ(bodiesTo("/api/support-tickets/mine"), std::vector<std::string>{kIdentity});

    // The spaces around the text are there to be trimmed: the expected body holds the message
    // without them.
    services.setComposer(QStringLiteral("  The Tokyo server is slow  "));
    testing::run(services.sendChat());
    // The whole body is compared as text, so the order of the keys is part of the check. The first
    // message travels inside the request that opens the ticket, with no separate reply.
    EXPECT_EQ(bodiesTo("/api/support-tickets"),
              std::vector<std::string>{
                  R"({"hwid":")" + kHwid +
                  R"(","directChat":true,"category":"OTHER","subject":"Support chat",)"
                  R"("message":"The Tokyo server is slow","platform":"windows",)"
                  R"("appVersion":"windows-9.20","deviceLabel":"Windows PC"})"});
    ASSERT_TRUE(services.chatState().ticket().has_value());
    EXPECT_EQ((*services.chatState().ticket())["id"], "T-1");
    EXPECT_TRUE(services.chatState().composer().isEmpty());
    EXPECT_TRUE(services.composer().isEmpty());
    EXPECT_EQ(requestsTo("/api/support-tickets/mine").size(), 2u) << "the send loads again";

    services.setComposer(QStringLiteral("ab"));
    testing::run(services.sendChat());
    EXPECT_EQ(bodiesTo("/api/support-tickets/T-1/client-reply"),
              std::vector<std::string>{R"({"hwid":")" + kHwid + R"(","message":"ab"})"});
    EXPECT_EQ(requestsTo("/api/support-tickets").size(), 1u) << "no second ticket";
    const QVariantList rows = services.chatMessageRows();
    ASSERT_EQ(rows.size(), 2);
    // Rows run from newest to oldest: "ab" was sent second and stands at index 0.
    EXPECT_EQ(rows[0].toMap().value("body").toString(), QStringLiteral("ab"));
    EXPECT_TRUE(rows[0].toMap().value("mine").toBool());
}

TEST_F(ChatTest, ARepliesLengthIsCheckedBeforeAnythingIsSent) {
    struct Case {
        QString composer;
        bool burmese;
        bool sent;
    };
    // The length counts after trimming and must be from 2 to 4000 characters. " a " has three
    // characters but trims to one and is refused, " ab " trims to two and is sent; 4000 passes and
    // 4001 does not.
    const Case cases[] = {
        {QStringLiteral(" a "), false, false},           {QStringLiteral("   "), true, false},
        {QString(4001, QLatin1Char('x')), false, false}, {QStringLiteral(" ab "), false, true},
        {QString(4000, QLatin1Char('x')), true, true},
    };
    // A direct ticket that already exists makes each accepted text a reply to D-1, so one request
    // path tells whether anything was sent.
    desk_->addTicket(kHwid, Json{{"id", "D-1"}, {"directClientId", "c"}});
    for (const Case& c : cases) {
        auto t = onChatPage();
        tunnel::fieldsOf(*t).preferences.burmese = c.burmese;
        DesktopServices services(*t);
        testing::run(services.chat());
        QSignalSpy toasts(t.get(), &tunnel::Tunnel::toastShown);
        // The service keeps its requests across the cases, so only the difference belongs to this
        // one.
        const std::size_t before = requestsTo("/api/support-tickets/D-1/client-reply").size();
        services.setComposer(c.composer);
        testing::run(services.sendChat());
        const std::size_t after = requestsTo("/api/support-tickets/D-1/client-reply").size();
        EXPECT_EQ(after - before, c.sent ? 1u : 0u) << c.composer.size();
        if (c.sent) {
            EXPECT_EQ(toasts.count(), 0);
        } else {
            ASSERT_EQ(toasts.count(), 1);
            EXPECT_EQ(toasts.at(0).at(0).toString(), text(Text::EnterCharacters, c.burmese));
            EXPECT_EQ(services.chatState().composer(), c.composer) << "the composer keeps the text";
        }
    }
}

TEST_F(ChatTest, TheFirstImageOpensATicketAndIsUploadedToIt) {
    struct Case {
        QByteArray image;
        bool burmese;
        const char* message;
        const char* fileName;
        const char* type;
    };
    // Both cases pick a file called "holiday photo.jpg", yet the first is expected to upload as
    // image.png. The upload's name and type therefore have to come from the leading bytes, not
    // from the chosen name. The opening message follows the language.
    const Case cases[] = {
        {png(300), false, "Image", "image.png", "image/png"},
        {QByteArray::fromHex("ffd8ffe0") + QByteArray(400, 'j'), true, "ပုံ", "image.jpg",
         "image/jpeg"},
    };
    char device = 'B';
    for (const Case& c : cases) {
        auto t = onChatPage();
        tunnel::fieldsOf(*t).hwid =
            "win-" + std::string(32, device++);  // each case opens its own conversation
        tunnel::fieldsOf(*t).preferences.burmese = c.burmese;
        picks(c.image, QStringLiteral("holiday photo.jpg"));
        confirmWith(*t, true);
        DesktopServices services(*t);
        testing::run(services.chat());
        services.setComposer(QStringLiteral("typed but not sent with an image"));
        testing::run(services.sendChat(true));

        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].title, text(Text::SendImageTitle, c.burmese));
        EXPECT_EQ(asked_[0].text, QStringLiteral("holiday photo.jpg"));
        EXPECT_EQ(asked_[0].bytes, c.image.size());
        // The earlier case's opening request is still in the list, so the last one is taken.
        const Json opened = Json::parse(bodiesTo("/api/support-tickets").back());
        EXPECT_EQ(opened["message"], c.message);
        EXPECT_EQ(opened["directChat"], true);
        ASSERT_TRUE(services.chatState().ticket().has_value());
        const std::string id = (*services.chatState().ticket())["id"];
        const auto uploads = requestsTo("/api/support-tickets/" + id + "/client-attachment");
        ASSERT_EQ(uploads.size(), 1u);
        // The header also carries a boundary that differs between requests, so only the media type
        // is looked for.
        EXPECT_NE(uploads[0].header("content-type").find("multipart/form-data"), std::string::npos);
        bool sawHwid = false, sawFile = false;
        for (const auto& part : uploads[0].parts) {
            if (part.name == "hwid") {
                // Compared with the tunnel's own field because this test replaces the fixture's
                // hwid. An empty filename marks a plain form field, not a file.
                sawHwid = part.content == t->fields().hwid && part.filename.empty();
            } else if (part.name == "file") {
                sawFile = part.filename == c.fileName && part.contentType == c.type &&
                          part.content == c.image.toStdString();
            } else {
                ADD_FAILURE() << "unexpected part " << part.name;
            }
        }
        EXPECT_TRUE(sawHwid);
        EXPECT_TRUE(sawFile);
        EXPECT_EQ(services.chatState().composer(),
                  QStringLiteral("typed but not sent with an image"));
        // The upload shows in the conversation as the user's message with its picture.
        ASSERT_EQ(services.chatMessageRows().size(), 2);
        // The ticket's opening message is the other row; the upload came later and so stands
        // first.
        EXPECT_EQ(services.chatMessageRows()[0].toMap().value("attachments").toStringList().size(),
                  1);
        asked_.clear();
    }
}

TEST_F(ChatTest, TheTicketStaysWhenTheUploadFails) {
    // Registered before the ticket exists. It relies on the desk calling its first ticket T-1.
    service_->answer("/api/support-tickets/T-1/client-attachment",
                     ScriptedAnswer{500, R"({"success":false})"});
    auto t = onChatPage();
    picks(png(64));
    confirmWith(*t, true);
    DesktopServices services(*t);
    testing::run(services.chat());
    QSignalSpy toasts(t.get(), &tunnel::Tunnel::toastShown);
    // runTask turns the failure of the send into a toast, which is what the user sees of it.
    testing::run(services.runTask([&] { return services.sendChat(true); }));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), text(Text::RequestNotConfirmed, false));
    ASSERT_TRUE(services.chatState().ticket().has_value());
    EXPECT_EQ((*services.chatState().ticket())["id"], "T-1");

    // The next image goes to that ticket; no second one is opened.
    service_->answer("/api/support-tickets/T-1/client-attachment",
                     ScriptedAnswer{200, R"({"success":true})"});
    testing::run(services.runTask([&] { return services.sendChat(true); }));
    EXPECT_EQ(requestsTo("/api/support-tickets").size(), 1u);
    // The failed upload is counted too: one request per attempt, while the ticket was opened once.
    EXPECT_EQ(requestsTo("/api/support-tickets/T-1/client-attachment").size(), 2u);
}

TEST_F(ChatTest, PickRefusesWhatIsNotASmallJpegOrPng) {
    // Six bytes of header and 5,242,874 of filler give exactly 5,242,880, the largest size
    // allowed. The GIF can therefore be refused only for its kind, not for its size.
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(5 * 1024 * 1024 - 6, 'g');
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<Text> toast;
    };
    // The limit of 5 * 1024 * 1024 = 5,242,880 bytes is inclusive, so one byte more is too large.
    // The 7-byte file is a PNG signature with its last byte cut off, which checks that a short
    // file is refused as the wrong kind.
    const Case cases[] = {
        {"5,242,881-byte PNG", png(5242881), Text::MaximumSize},
        {"5,242,880-byte PNG", png(5242880), std::nullopt},
        {"5 MB GIF", gif, Text::ImageKinds},
        {"7 bytes", QByteArray::fromHex("89504e470d0a1a"), Text::ImageKinds},
    };
    for (bool burmese : {false, true}) {
        for (const Case& c : cases) {
            auto t = onChatPage();
            tunnel::fieldsOf(*t).preferences.burmese = burmese;
            picks(c.bytes);
            confirmWith(*t, true);
            DesktopServices services(*t);
            QSignalSpy toasts(t.get(), &tunnel::Tunnel::toastShown);
            const std::optional<QByteArray> picked =
                testing::run(services.pick(QStringLiteral("Send image?")));
            if (c.toast) {
                EXPECT_FALSE(picked.has_value()) << c.name;
                ASSERT_EQ(toasts.count(), 1) << c.name;
                EXPECT_EQ(toasts.at(0).at(0).toString(), text(*c.toast, burmese)) << c.name;
                EXPECT_TRUE(asked_.empty()) << c.name << ": nothing to confirm";
            } else {
                ASSERT_TRUE(picked.has_value()) << c.name;
                EXPECT_EQ(*picked, c.bytes);
                EXPECT_EQ(toasts.count(), 0);
                ASSERT_EQ(asked_.size(), 1u);
                EXPECT_EQ(asked_[0].text, QStringLiteral("shot.png"));
            }
            asked_.clear();
        }
    }
    // Two languages times four cases: the picker is asked once per pick, also when the file is
    // then refused.
    EXPECT_EQ(host_.count("pickImage"), 8);
}

TEST_F(ChatTest, NothingIsSentWhenThePickIsCancelledOrNotConfirmed) {
    auto t = onChatPage();
    DesktopServices services(*t);
    testing::run(services.chat());
    confirmWith(*t, true);
    host_.answer("pickImage", channel::Success{});  // the dialog was cancelled
    testing::run(services.sendChat(true));
    EXPECT_TRUE(asked_.empty());

    picks(png(100));
    confirmWith(*t, false);  // "Back"
    testing::run(services.sendChat(true));
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(requestsTo("/api/support-tickets").empty());

    // Something under the chosen name that is not a file, and a host that fails, end the task
    // with its failure, without waiting on the thing.
    const QString fifo = dir_.path() + "/pipe.png";
    // Nothing writes to this pipe, so an ordinary blocking open for reading would hang the test.
    // The name ends in .png, so the name gives no reason to refuse it.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    host_.answer("pickImage", channel::Success{fifo.toStdString()});
    QSignalSpy toasts(t.get(), &tunnel::Tunnel::toastShown);
    testing::run(services.runTask([&] { return services.sendChat(true); }));
    host_.answer("pickImage", channel::ErrorReply{"dialog", "failed"});
    testing::run(services.runTask([&] { return services.sendChat(true); }));
    ASSERT_EQ(toasts.count(), 2);
    EXPECT_EQ(toasts.at(1).at(0).toString(), text(Text::RequestNotConfirmed, false));
    // Every request made in this test was a load, so neither a ticket, a reply nor an upload went
    // out on any of the four attempts.
    EXPECT_EQ(service_->requests().size(), requestsTo("/api/support-tickets/mine").size());
}

TEST_F(ChatTest, ALoadAnsweredAfterTheUserMovedOnIsDropped) {
    desk_->addTicket(kHwid, Json{{"id", "D-1"}, {"directClientId", "c"}, {"subject", "Direct"}});
    for (bool leavePage : {false, true}) {
        auto gate = std::make_shared<testing::Gate>();
        service_->answer("/api/support-tickets/mine",
                         [gate, desk = desk_](const RecordedRequest& r) {
                             gate->wait();
                             return desk->mine(r);
                         });
        const std::size_t before = requestsTo("/api/support-tickets/mine").size();
        auto t = onChatPage();
        DesktopServices services(*t);
        ServicesTestDoor::unreadChats(services) = 2;
        bool done = false;
        auto load = [&]() -> async::Task<void> {  // the closure outlives the load
            co_await services.chat();
            done = true;
        };
        async::spawn(load());
        // The request has reached the service and is held at the gate, so the load is certain to
        // be under way when the user moves on.
        ASSERT_TRUE(testing::spinUntil(
            [&] { return requestsTo("/api/support-tickets/mine").size() == before + 1; }));
        EXPECT_TRUE(services.chatState().chatBusy());
        // Were this call to send its own request, it would wait at the closed gate and the test
        // would not get past this line. The request count at the end confirms that only one went
        // out.
        testing::run(services.chat());  // a second load while one runs does nothing
        if (leavePage) {
            tunnel::fieldsOf(*t).page = InboxPage;
        } else {
            // Selecting another conversation makes the held answer stale just as leaving the page
            // does. D-9 need not exist, since its load is not run here.
            services.selectChat(std::string("D-9"));
        }
        gate->open();
        ASSERT_TRUE(testing::spinUntil([&] { return done; }));
        EXPECT_FALSE(services.chatState().chatBusy());
        EXPECT_FALSE(services.chatState().chatLoaded()) << leavePage;
        EXPECT_FALSE(services.chatState().ticket().has_value());
        // A dropped answer must not mark messages as read that the user has not seen.
        EXPECT_EQ(services.unreadChats(), 2);
        EXPECT_EQ(requestsTo("/api/support-tickets/mine").size(), before + 1);
    }
}

TEST_F(ChatTest, TextTypedWhileAReplyIsSentStays) {
    desk_->addTicket(kHwid, Json{{"id", "D-1"}, {"directClientId", "c"}});
    testing::Gate gate;
    // The gate is a local captured by reference, so the reply has to be answered before the test
    // ends. The wait for the task to finish below sees to that.
    service_->answer("/api/support-tickets/D-1/client-reply", [&](const RecordedRequest& r) {
        gate.wait();
        return desk_->ticketAction(r);
    });
    auto t = onChatPage();
    DesktopServices services(*t);
    testing::run(services.chat());
    services.setComposer(QStringLiteral("first"));
    // Starts the send as a task and returns at once, which leaves the test free to change the
    // composer while the reply is held.
    services.sendClicked();
    ASSERT_TRUE(testing::spinUntil(
        [&] { return !requestsTo("/api/support-tickets/D-1/client-reply").empty(); }));
    services.setComposer(QStringLiteral("first, and a second thought"));
    gate.open();
    ASSERT_TRUE(testing::spinUntil([&] { return !t->fields().taskRunning; }));
    // A finished send may clear the composer only if it still holds the text that was sent. Here
    // it went from "first" to a longer text, which must survive.
    EXPECT_EQ(services.chatState().composer(), QStringLiteral("first, and a second thought"));
    EXPECT_EQ(desk_->ticketsOf(kHwid)[0]["messages"][0]["body"], "first");
}

TEST_F(ChatTest, TheTickLoadsWhileThePageShowsAndNoTaskRuns) {
    service_->answer("/api/app/servers", ScriptedAnswer{200, R"({"success":true,"servers":[]})"});
    service_->answer("/api/app-config", ScriptedAnswer{200, R"({"success":true,"config":{}})"});
    tunnel::Tunnel t(setup());
    DesktopServices services(t);
    ASSERT_TRUE(startedUp(t, services));
    auto loads = [&] { return requestsTo("/api/support-tickets/mine").size(); };
    auto tick = [&] {
        // Moves the manual clock far enough for the next chat load to fall due, then lets the work
        // this starts run until nothing is ready.
        clock_.advance(std::chrono::seconds(6));
        testing::runUntilIdle();
    };
    tick();
    EXPECT_EQ(loads(), 0u) << "not on the page";
    tunnel::fieldsOf(t).page = SupportChatPage;
    tick();
    // The request is recorded before its answer has been handled, so the wait also covers
    // chatBusy; otherwise the checks could run ahead of the new state.
    ASSERT_TRUE(
        testing::spinUntil([&] { return loads() == 1u && !services.chatState().chatBusy(); }));
    EXPECT_TRUE(services.chatState().chatLoaded());
    t.setTaskRunning(true);
    tick();
    EXPECT_EQ(loads(), 1u) << "a task runs";
    t.setTaskRunning(false);

    // A failing tick is silent and leaves the conversation as it was.
    service_->answer("/api/support-tickets/mine", ScriptedAnswer{500, "{}"});
    QSignalSpy toasts(&t, &tunnel::Tunnel::toastShown);
    tick();
    ASSERT_TRUE(
        testing::spinUntil([&] { return loads() == 2u && !services.chatState().chatBusy(); }));
    // Gives a late toast the chance to arrive, so that a count of 0 means something.
    testing::runUntilIdle();
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_TRUE(services.chatState().chatLoaded());
    t.dispose();
}

TEST_F(ChatTest, AnAttachmentIsDownloadedCheckedAndShown) {
    // Replaces the desk from SetUp with one where support answers at once and attaches a picture,
    // which gives the test something to download.
    desk_ = testing::answerChatPaths(*service_,
                                     testing::ChatDeskOptions{std::chrono::milliseconds(0), true});
    auto t = onChatPage();
    DesktopServices services(*t);
    testing::run(services.chat());
    services.setComposer(QStringLiteral("Hello"));
    testing::run(services.sendChat());
    const QVariantList rows = services.chatMessageRows();
    ASSERT_EQ(rows.size(), 2) << "support answered";
    // Support's answer is the newest message, so it is row 0 and the user's "Hello" is row 1.
    const QStringList attachments = rows[0].toMap().value("attachments").toStringList();
    ASSERT_EQ(attachments.size(), 1);

    QSignalSpy opened(&services, &DesktopServices::viewerChanged);
    services.viewImageClicked(attachments[0]);
    ASSERT_TRUE(testing::spinUntil([&] { return !t->fields().taskRunning; }));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_TRUE(services.viewer().value("open").toBool());
    EXPECT_TRUE(services.viewer().value("image").toString().startsWith("data:image/png;base64,"));
    const auto downloads =
        requestsTo("/api/support-tickets/T-1/client-attachments/" + attachments[0].toStdString());
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].method, "POST");
    // The device identifies itself in the body of a POST, so the hwid does not appear in the
    // address.
    EXPECT_EQ(downloads[0].body, kIdentity);
    // Closing here also matters for the second half: the viewer must start closed for the later
    // check to show that it was not opened again.
    services.closeViewer();
    EXPECT_FALSE(services.viewer().value("open").toBool());

    // Bytes that are no picture are never shown.
    service_->answer("/api/support-tickets/T-1/client-attachments/" + attachments[0].toStdString(),
                     ScriptedAnswer{200, "<html>not a picture</html>", "image/png"});
    QSignalSpy toasts(t.get(), &tunnel::Tunnel::toastShown);
    services.viewImageClicked(attachments[0]);
    ASSERT_TRUE(testing::spinUntil([&] { return !t->fields().taskRunning; }));
    EXPECT_FALSE(services.viewer().value("open").toBool());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), text(Text::RequestNotConfirmed, false));
}

}  // namespace
}  // namespace vamu::services
