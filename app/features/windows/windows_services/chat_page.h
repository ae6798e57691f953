#pragma once
// The Support Chat page for the present state: the conversation picker, the message bubbles and
// the line shown without messages, and whether the composer takes a reply.

#include <QVariantList>
#include <QVariantMap>

#include "app/features/windows/windows_services/chat_state.h"

namespace vamu::services {

struct ChatPage {
    // pickerShown, pickerItems ({id, label}; the direct conversation's id is null),
    // pickerIndex, pickerEnabled, messagesShown, emptyText, replyEnabled.
    QVariantMap page;
    // One row per message, the newest first, for a list laid out from its bottom up: id (the
    // message's place in the ticket), mine, body, attachments (their ids), time.
    QVariantList messages;
};

ChatPage chatPage(const ChatState& chat, bool taskRunning, bool burmese);

}  // namespace vamu::services
