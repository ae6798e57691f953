/*
 * Reads tickets as loose JSON and answers questions about them without keeping state. directChat
 * and otherTickets share the test in direct, so with no selection the ticket that directChat picks
 * is left out of the other list. ticketPath and attachmentPath signal an unusable id with an empty
 * string, which callers must check before making a request.
 */
#include "app/features/windows/windows_services/chat_rules.h"

#include <QDateTime>

#include "app/features/windows/windows_services/news_rules.h"

namespace vamu::services {

namespace {

bool direct(const Json& ticket) {
    return member(ticket, "directClientId") != nullptr;
}

}  // namespace

Json ticketRows(const Json& answer) {
    return rows(answer, "tickets");
}

std::optional<Json> directChat(const Json& tickets, const std::optional<std::string>& chatId) {
    if (!tickets.is_array()) {
        return std::nullopt;
    }
    for (const Json& ticket : tickets) {
        // An empty selection is refused up front; otherwise it would equal the empty recordId of a
        // ticket without an id.
        const bool match =
            chatId ? !chatId->empty() && recordId(ticket) == *chatId : direct(ticket);
        if (match) {
            return ticket;
        }
    }
    return std::nullopt;
}

Json otherTickets(const Json& tickets) {
    Json out = Json::array();
    if (!tickets.is_array()) {
        return out;
    }
    for (const Json& ticket : tickets) {
        if (ticket.is_object() && !direct(ticket)) {
            out.push_back(ticket);
        }
    }
    return out;
}

bool replyAllowed(bool chatLoaded, bool taskRunning, const std::optional<std::string>& chatId,
                  const std::optional<Json>& ticket) {
    // A selection whose ticket is absent blocks replies, but no selection and no ticket is
    // allowed: the first message then opens the direct conversation.
    if (!chatLoaded || taskRunning || (chatId && !ticket)) {
        return false;
    }
    // A missing or non-boolean value leaves replies on.
    const Json* enabled = ticket ? member(*ticket, "userReplyEnabled") : nullptr;
    return !(enabled && enabled->is_boolean() && !enabled->get<bool>());
}

bool replyLengthAllowed(const QString& text) {
    return text.size() >= kMinReply && text.size() <= kMaxReply;
}

Json newTicketBody(const Json& identity, const QString& message) {
    // Starts from a copy of the identity; a key of the same name in it is overwritten.
    Json body = identity;
    body["directChat"] = true;
    body["category"] = "OTHER";
    body["subject"] = "Support chat";
    body["message"] = message.toStdString();
    body["platform"] = "windows";
    body["appVersion"] = "windows-9.20";
    body["deviceLabel"] = "Windows PC";
    return body;
}

std::string ticketPath(const Json& ticket, const char* action) {
    const std::string id = recordId(ticket);
    if (id.empty()) {
        return {};
    }
    return "/api/support-tickets/" + pathSegment(id) + "/" + action;
}

std::string attachmentPath(const Json& ticket, const std::string& attachmentId) {
    const std::string base = ticketPath(ticket, "client-attachments");
    if (base.empty() || attachmentId.empty()) {
        return {};
    }
    return base + "/" + pathSegment(attachmentId);
}

QString timeLine(const Json& message) {
    const QString text = textMember(message, "createdAt").trimmed();
    // A date alone is not a moment; Qt would read it as midnight.
    if (!text.contains(QLatin1Char('T'))) {
        return {};
    }
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        return {};
    }
    // A message stamped T10:00:00Z, for example, shows 16:30:00 on a PC set to UTC+6:30.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace vamu::services
