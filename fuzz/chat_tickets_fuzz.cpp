// libFuzzer target: a "mine" answer of the support desk as the chat reads it. Every input ends
// in a FormatError from the reader or the ticket rows, or in a conversation, its other tickets
// and a page model built from them for either selection, whatever the tickets, messages,
// attachments and times hold.
// fuzz-source: app/core/json/json_reader.cpp
// fuzz-source: app/features/windows/windows_services/chat_rules.cpp
// fuzz-source: app/features/windows/windows_services/chat_page.cpp
// fuzz-source: app/features/windows/windows_services/news_rules.cpp
// fuzz-source: app/features/windows/windows_services/services_texts.cpp
// fuzz-source: app/features/windows/windows_services/chat_state.cpp
// fuzz-libs: Qt6Core
// fuzz-seeds: fuzz/seeds/chat_tickets

#include <cstddef>
#include <cstdint>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_services/chat_page.h"
#include "app/features/windows/windows_services/chat_rules.h"
#include "app/features/windows/windows_services/news_rules.h"

namespace {

void show(const nlohmann::ordered_json& tickets, const std::optional<std::string>& chatId) {
    vamu::services::ChatState chat;
    chat.select(chatId);
    chat.startLoad();
    chat.takeLoad(chatId, vamu::services::directChat(tickets, chatId),
                  vamu::services::otherTickets(tickets));
    const vamu::services::ChatPage page = vamu::services::chatPage(chat, false, true);
    for (const QVariant& row : page.messages) {
        (void)row.toMap().value("time").toString();
    }
    if (chat.ticket()) {
        (void)vamu::services::ticketPath(*chat.ticket(), "client-reply");
        (void)vamu::services::attachmentPath(*chat.ticket(), "A/..");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const nlohmann::ordered_json answer = vamu::json::readJson(text);
        const nlohmann::ordered_json tickets = vamu::services::ticketRows(answer);
        show(tickets, std::nullopt);
        for (const nlohmann::ordered_json& ticket : tickets) {
            show(tickets, vamu::services::recordId(ticket));
        }
    } catch (const vamu::FormatError&) {
    }
    return 0;
}
