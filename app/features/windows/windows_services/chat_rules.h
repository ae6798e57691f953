#pragma once
// The rules of the support chat: which ticket is the conversation, who may reply, what a reply
// may hold, the bodies and paths of the ticket requests, and how a message's time reads. All
// pure, all on the tickets as the service sent them.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vamu::services {

using Json = nlohmann::ordered_json;

inline constexpr qsizetype kMinReply = 2;
inline constexpr qsizetype kMaxReply = 4000;

// The tickets of a "mine" answer: its "tickets" list as objects (absent is empty, anything but
// a list is a FormatError).
Json ticketRows(const Json& answer);

// Without a selection, the first ticket that carries a `directClientId`; with one, the first
// ticket whose id is the selection; none when nothing matches.
std::optional<Json> directChat(const Json& tickets, const std::optional<std::string>& chatId);

// The tickets without a `directClientId`, in the service's order.
Json otherTickets(const Json& tickets);

// The conversation takes replies: it has loaded, no task runs, a chosen ticket is there, and
// the ticket does not say `userReplyEnabled` false.
bool replyAllowed(bool chatLoaded, bool taskRunning, const std::optional<std::string>& chatId,
                  const std::optional<Json>& ticket);

// A reply of 2 to 4000 UTF-16 code units (the text is taken as it is; callers trim it).
bool replyLengthAllowed(const QString& text);

// The body that opens the device's direct conversation with its first message.
Json newTicketBody(const Json& identity, const QString& message);

// The request path of a ticket's `action` ("client-reply", "client-attachment"), or of one of
// its attachments; every id is one encoded path segment. Empty when the ticket has no id.
std::string ticketPath(const Json& ticket, const char* action);
std::string attachmentPath(const Json& ticket, const std::string& attachmentId);

// A message's `createdAt` in local time as "yyyy-MM-dd HH:mm:ss"; a time with a zone or offset
// is converted, one without is taken as local. Empty when absent or not an ISO 8601 date-time.
QString timeLine(const Json& message);

}  // namespace vamu::services
