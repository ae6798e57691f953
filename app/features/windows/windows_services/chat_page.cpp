/*
 * Turns a ChatState into plain rows and a property map for the screen, changing nothing in the
 * state. chatPage builds the bubbles first, because messagesShown depends on whether any row came
 * out, and then adds its own entries to the map that picker starts. A ticket without a message
 * list gives no rows rather than an error.
 */
#include "app/features/windows/windows_services/chat_page.h"

#include <QStringList>

#include "app/features/windows/windows_services/chat_rules.h"
#include "app/features/windows/windows_services/news_rules.h"
#include "app/features/windows/windows_services/services_texts.h"

namespace vamu::services {

namespace {

QVariantMap pickerItem(const QVariant& id, const QString& label) {
    return {{"id", id}, {"label", label}};
}

// The direct conversation first, then the other tickets under their subjects. A selection that
// the last load no longer lists keeps an item of its own, so the picker still names it.
QVariantMap picker(const ChatState& chat, bool taskRunning, bool burmese) {
    QVariantList items{pickerItem(QVariant::fromValue(nullptr), text(Text::DirectChat, burmese))};
    // -1 marks a selection not yet found. With tickets A and B, selecting B gives index 2, as the
    // direct conversation holds 0; selecting an unlisted C adds a fourth item at index 3.
    int index = chat.chatId() ? -1 : 0;
    for (const Json& ticket : chat.otherTickets()) {
        const std::string id = recordId(ticket);
        if (chat.chatId() && id == *chat.chatId()) {
            index = static_cast<int>(items.size());
        }
        items.append(pickerItem(QString::fromStdString(id), textMember(ticket, "subject")));
    }
    // Reached only with a chatId, since without one index starts at 0; the dereference below
    // relies on that. Until the ticket has loaded, the id serves as its label.
    if (index < 0) {
        index = static_cast<int>(items.size());
        const QString subject = chat.ticket() ? textMember(*chat.ticket(), "subject") : QString();
        const QString id = QString::fromStdString(*chat.chatId());
        items.append(pickerItem(id, subject.isEmpty() ? id : subject));
    }
    return {{"pickerShown", !chat.otherTickets().empty() || chat.chatId().has_value()},
            {"pickerItems", items},
            {"pickerIndex", index},
            {"pickerEnabled", !taskRunning}};
}

QVariantList bubbles(const ChatState& chat) {
    QVariantList out;
    const Json* messages = chat.ticket() ? member(*chat.ticket(), "messages") : nullptr;
    if (!messages || !messages->is_array()) {
        return out;
    }
    // Counts objects only, so a skipped entry leaves no gap. Prepending reverses the order while
    // the ids keep the ticket's: three messages give rows 2, 1, 0, and a message added at the end
    // leaves the earlier ids as they were.
    int place = 0;
    for (const Json& message : *messages) {
        if (!message.is_object()) {
            continue;
        }
        QStringList attachments;
        if (const Json* list = member(message, "attachments"); list && list->is_array()) {
            for (const Json& attachment : *list) {
                const std::string id = recordId(attachment);
                // Without an id there is no path to request the picture by.
                if (!id.empty()) {
                    attachments.append(QString::fromStdString(id));
                }
            }
        }
        out.prepend(QVariantMap{{"id", place++},
                                {"mine", textMember(message, "sender") == QLatin1String("USER")},
                                {"body", textMember(message, "body")},
                                {"attachments", attachments},
                                {"time", timeLine(message)}});
    }
    return out;
}

}  // namespace

ChatPage chatPage(const ChatState& chat, bool taskRunning, bool burmese) {
    ChatPage out;
    out.messages = bubbles(chat);
    out.page = picker(chat, taskRunning, burmese);
    out.page.insert("messagesShown", !out.messages.isEmpty());
    out.page.insert(
        "emptyText",
        text(chat.chatLoaded() ? Text::HowCanWeHelp : Text::LoadingConversation, burmese));
    out.page.insert("replyEnabled",
                    replyAllowed(chat.chatLoaded(), taskRunning, chat.chatId(), chat.ticket()));
    return out;
}

}  // namespace vamu::services
