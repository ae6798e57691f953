/*
 * Plays a support desk over HTTP: a request is checked for its device's hwid, then handled under
 * one mutex against tickets held as the JSON records that are sent back. Opening a conversation,
 * replying or uploading marks the ticket as waiting, and a later listing turns that mark into
 * support's answer. Pictures are stored apart from the tickets, and messages refer to them by id.
 * The private helpers that touch tickets or pictures take no lock themselves; their callers must
 * hold it.
 */
#include "testing/tunnel/demo_chat.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vamu::testing {

using Json = nlohmann::ordered_json;

namespace {

const ScriptedAnswer kRefused{400, R"({"success":false})"};
const ScriptedAnswer kNoSuchTicket{404, R"({"success":false})"};
const ScriptedAnswer kDone{200, R"({"success":true})"};

// Parsing without exceptions lets a malformed body fail the object check, so bad JSON and a
// missing or non-string hwid give the same empty result.
std::optional<Json> identified(const RecordedRequest& r) {
    Json asked = Json::parse(r.body, nullptr, false);
    if (!asked.is_object() || !asked.contains("hwid") || !asked["hwid"].is_string()) {
        return std::nullopt;
    }
    return asked;
}

// The hwid of a multipart upload: its form field of that name.
std::optional<std::string> formHwid(const RecordedRequest& r) {
    for (const FormPart& part : r.parts) {
        // A file part that happens to be named "hwid" carries a filename and is passed over.
        if (part.name == "hwid" && part.filename.empty()) {
            return part.content;
        }
    }
    return std::nullopt;
}

std::string now() {
    // Whole seconds in UTC, so two messages can carry equal times; their order is that of the
    // array.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

}  // namespace

Json ChatDesk::message(const char* sender, const std::string& body) {
    return Json{{"sender", sender}, {"body", body}, {"createdAt", now()}};
}

void ChatDesk::addTicket(const std::string& hwid, Json ticket) {
    std::lock_guard lock(mutex_);
    // Added without a waiting time, so support stays silent on this ticket until the device
    // replies or uploads to it.
    tickets_.push_back(Ticket{hwid, std::move(ticket), std::nullopt});
}

// Returns copies and leaves waiting messages alone: looking at the tickets this way does not bring
// on support's answer.
Json ChatDesk::ticketsOf(const std::string& hwid) const {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    for (const Ticket& t : tickets_) {
        if (t.hwid == hwid) {
            out.push_back(t.record);
        }
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> ChatDesk::picture(const std::string& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [stored, picture] : pictures_) {
        if (stored == id) {
            return picture;
        }
    }
    return std::nullopt;
}

// The caller must hold mutex_ and use the pointer before letting go, since adding a ticket can
// move the vector's elements. A ticket of another device gives null just as an unknown id does, so
// the two look alike from outside.
ChatDesk::Ticket* ChatDesk::find(const std::string& id, const std::string& hwid) {
    for (Ticket& t : tickets_) {
        if (t.hwid == hwid && t.record.value("id", "") == id) {
            return &t;
        }
    }
    return nullptr;
}

std::string ChatDesk::storePicture(std::string bytes, std::string type) {
    // Tickets and pictures draw on the same counter: after ticket T-1 the first picture is A-2.
    const std::string id = "A-" + std::to_string(nextId_++);
    pictures_.emplace_back(id, std::make_pair(std::move(bytes), std::move(type)));
    return id;
}

// Support answers what waited long enough; the first answer of a conversation may show a picture.
void ChatDesk::answerWaiting(Ticket& ticket) {
    // With a wait of 2 seconds, a message from second 0 is still unanswered in a listing at 1.5
    // and gets its answer in one at 2 or later. A ticket with nothing waiting, or a desk without a
    // wait time, returns here too.
    if (!ticket.waitingSince || !options_.answerAfter ||
        std::chrono::steady_clock::now() - *ticket.waitingSince < *options_.answerAfter) {
        return;
    }
    // Clearing the mark gives several waiting messages one answer together and keeps the next
    // listing from adding another.
    ticket.waitingSince.reset();
    Json& messages = ticket.record["messages"];
    bool answeredBefore = false;
    for (const Json& m : messages) {
        // Any sender other than "USER" counts as an earlier answer, also in a ticket put in
        // through addTicket.
        answeredBefore = answeredBefore || m.value("sender", "") != "USER";
    }
    Json answer = message("SUPPORT", answeredBefore ? kSupportAnswer : kSupportFirstAnswer);
    if (!answeredBefore && options_.answerWithPicture) {
        const QByteArray png = demoPicture();
        answer["attachments"] =
            Json::array({Json{{"id", storePicture(png.toStdString(), "image/png")}}});
    }
    messages.push_back(std::move(answer));
}

ScriptedAnswer ChatDesk::mine(const RecordedRequest& r) {
    const auto asked = identified(r);
    if (!asked) {
        return kRefused;
    }
    std::lock_guard lock(mutex_);
    Json tickets = Json::array();
    for (Ticket& t : tickets_) {
        if (t.hwid == (*asked)["hwid"]) {
            // Must come before the copy below, so that an answer falling due now is part of this
            // very response.
            answerWaiting(t);
            tickets.push_back(t.record);
        }
    }
    return ScriptedAnswer{200, Json{{"success", true}, {"tickets", tickets}}.dump()};
}

ScriptedAnswer ChatDesk::open(const RecordedRequest& r) {
    const auto asked = identified(r);
    if (!asked || asked->value("directChat", false) != true || !(*asked)["message"].is_string()) {
        return kRefused;
    }
    std::lock_guard lock(mutex_);
    const std::string hwid = (*asked)["hwid"];
    Json record = {{"id", "T-" + std::to_string(nextId_++)},
                   {"directClientId", hwid},
                   {"subject", asked->value("subject", "Support chat")},
                   {"userReplyEnabled", true},
                   {"messages", Json::array({message("USER", (*asked)["message"])})}};
    // The wait starts with the opening message. The response holds the record as opened; support's
    // answer shows up in a later listing.
    tickets_.push_back(Ticket{hwid, record, std::chrono::steady_clock::now()});
    return ScriptedAnswer{200, Json{{"success", true}, {"ticket", record}}.dump()};
}

// "/api/support-tickets/<id>/client-reply", ".../client-attachment" and
// ".../client-attachments/<attachment id>".
ScriptedAnswer ChatDesk::ticketAction(const RecordedRequest& r) {
    static const std::string base = "/api/support-tickets/";
    // For "/api/support-tickets/T-1/client-reply" the rest is "T-1/client-reply", which splits
    // into the id "T-1" and the action "client-reply".
    const std::string rest = r.path.substr(base.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        return kNoSuchTicket;
    }
    const std::string id = rest.substr(0, slash);
    const std::string action = rest.substr(slash + 1);
    const bool upload = action == "client-attachment";
    // An upload arrives as a multipart form, not JSON, so its hwid is read from the form fields;
    // the other actions carry it in a JSON body. `asked` therefore stays empty for uploads and
    // must not be read on that path.
    const std::optional<Json> asked = upload ? std::nullopt : identified(r);
    const std::optional<std::string> hwid =
        upload ? formHwid(r)
               : (asked ? std::optional<std::string>((*asked)["hwid"]) : std::nullopt);
    if (!hwid) {
        return kRefused;
    }
    std::lock_guard lock(mutex_);
    Ticket* ticket = find(id, *hwid);
    if (!ticket) {
        return kNoSuchTicket;
    }
    if (action == "client-reply") {
        if (!(*asked)["message"].is_string()) {
            return kRefused;
        }
        ticket->record["messages"].push_back(message("USER", (*asked)["message"]));
        // Keeps the time of the oldest unanswered message: with a 2-second wait, messages at
        // seconds 0 and 1.5 are answered from second 2, not 3.5.
        ticket->waitingSince = ticket->waitingSince.value_or(std::chrono::steady_clock::now());
        return kDone;
    }
    if (upload) {
        for (const FormPart& part : r.parts) {
            // Takes the first part named "file" that has a filename and ignores later ones; a form
            // without such a part is refused and leaves the ticket unchanged.
            if (part.name == "file" && !part.filename.empty()) {
                Json m = message("USER", "");
                m["attachments"] =
                    Json::array({Json{{"id", storePicture(part.content, part.contentType)}}});
                ticket->record["messages"].push_back(std::move(m));
                ticket->waitingSince =
                    ticket->waitingSince.value_or(std::chrono::steady_clock::now());
                return kDone;
            }
        }
        return kRefused;
    }
    static const std::string download = "client-attachments/";
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    if (action.rfind(download, 0) == 0) {
        const std::string attachment = action.substr(download.size());
        // The picture must hang on a message of this ticket before its bytes are looked up, so an
        // id stored for another conversation ends in the 404 below.
        for (const Json& m : ticket->record["messages"]) {
            for (const Json& a : m.value("attachments", Json::array())) {
                if (a.value("id", "") != attachment) {
                    continue;
                }
                for (const auto& [stored, picture] : pictures_) {
                    if (stored == attachment) {
                        return ScriptedAnswer{200, picture.first, picture.second};
                    }
                }
            }
        }
    }
    return kNoSuchTicket;
}

std::shared_ptr<ChatDesk> answerChatPaths(StandInService& service, ChatDeskOptions options) {
    // The three handlers and the caller share ownership, so the desk stays alive while any of them
    // still holds it.
    auto desk = std::make_shared<ChatDesk>(options);
    service.answer("/api/support-tickets/mine",
                   [desk](const RecordedRequest& r) { return desk->mine(r); });
    service.answer("/api/support-tickets",
                   [desk](const RecordedRequest& r) { return desk->open(r); });
    service.answerUnder("/api/support-tickets/",
                        [desk](const RecordedRequest& r) { return desk->ticketAction(r); });
    return desk;
}

// A sketch of the Servers page: rows with a flag, a name bar and a latency dot, the fastest one
// marked. Shapes only, so it draws without a font.
QByteArray demoPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf6, 0xfb));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const int rows = 4;
    // At the default height of 600 this is (600 - 40) / 4 = 140: rows start at 20, 160, 300 and
    // 440, each 128 high with a gap of 12.
    const double rowHeight = (height - 40.0) / rows;
    for (int i = 0; i < rows; ++i) {
        const QRectF row(20, 20 + i * rowHeight, width - 40, rowHeight - 12);
        p.setBrush(i == 0 ? QColor(0xd8, 0xe6, 0xff) : QColor(Qt::white));
        p.drawRoundedRect(row, 12, 12);
        // Hues run 40, 110, 180, 250. They must stay below 360, so a sixth row would need a
        // smaller step.
        p.setBrush(QColor::fromHsv(40 + i * 70, 150, 220));
        p.drawRoundedRect(QRectF(row.left() + 16, row.center().y() - 12, 32, 24), 4, 4);
        p.setBrush(QColor(0x3b, 0x44, 0x5c));
        p.drawRoundedRect(QRectF(row.left() + 64, row.center().y() - 6, row.width() * 0.4, 12), 6,
                          6);
        p.setBrush(i == 0 ? QColor(0x1a, 0xb9, 0x82) : QColor(0xe0, 0xa0, 0x30));
        p.drawEllipse(QPointF(row.right() - 28, row.center().y()), 9, 9);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xe5, 0x3e, 0x3e), 4));
    // A red frame around the first row: at the default height it spans 14 to 154, while the row
    // spans 20 to 148.
    p.drawRoundedRect(QRectF(14, 14, width - 28, rowHeight), 16, 16);
    // The painter lets go of the image here, before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace vamu::testing
