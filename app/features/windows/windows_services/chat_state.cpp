/*
 * Pairs a load with the selection it began for: startLoad hands that out, takeLoad compares it
 * with the present one, and endLoad must follow on every path or later loads stay refused.
 */
#include "app/features/windows/windows_services/chat_state.h"

namespace vamu::services {

bool ChatState::select(std::optional<std::string> chatId) {
    if (chatId == chatId_) {
        return false;
    }
    chatId_ = std::move(chatId);
    // chatBusy_ stays as it is: a load for the old selection may still be running, and its endLoad
    // clears the mark.
    composer_.clear();
    ticket_.reset();
    chatLoaded_ = false;
    return true;
}

std::optional<std::optional<std::string>> ChatState::startLoad() {
    if (chatBusy_) {
        return std::nullopt;
    }
    chatBusy_ = true;
    return chatId_;
}

bool ChatState::takeLoad(const std::optional<std::string>& startedFor, std::optional<Json> ticket,
                         Json otherTickets) {
    if (startedFor != chatId_) {
        return false;
    }
    ticket_ = std::move(ticket);
    otherTickets_ = std::move(otherTickets);
    chatLoaded_ = true;
    return true;
}

void ChatState::sent(const QString& text) {
    // The caller sends trimmed text, so the composer is trimmed for the comparison too.
    if (composer_.trimmed() == text) {
        composer_.clear();
    }
}

}  // namespace vamu::services
