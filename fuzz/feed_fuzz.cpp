// libFuzzer target: a news feed answer through the reader and the rules that decide what the
// Inbox shows: the rows, the Windows filter, unread, ids for receipts, the badge and the page in
// both languages. A "config" member of the same input stands in for the app configuration the
// badge and the page also read.
// fuzz-source: app/core/json/json_reader.cpp
// fuzz-source: app/features/windows/windows_services/news_rules.cpp
// fuzz-source: app/features/windows/windows_services/services_texts.cpp
// fuzz-libs: Qt6Core
// fuzz-seeds: fuzz/seeds/feed

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_services/news_rules.h"

using namespace vamu::services;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Json answer;
    Json messages = Json::array();
    try {
        answer = vamu::json::readJson(text);
        for (const Json& message : rows(answer, "messages")) {
            if (!message.is_object()) {
                std::abort();  // rows hands on objects only
            }
            if (visibleOnWindows(message)) {
                messages.push_back(message);
            }
        }
    } catch (const vamu::FormatError&) {
        return 0;
    }
    const auto member = answer.is_object() ? answer.find("config") : answer.end();
    const Json config =
        answer.is_object() && member != answer.end() && member->is_object() ? *member : Json();
    std::size_t unreadCount = 0;
    for (const Json& message : messages) {
        unreadCount += unread(message) ? 1 : 0;
        (void)recordId(message);
    }
    const int badge = alerts(messages, config);
    if (badge < 0 || static_cast<std::size_t>(badge) > unreadCount + 1) {
        std::abort();  // the badge counts unread messages and at most one update
    }
    (void)announcement(config);
    for (const bool burmese : {false, true}) {
        (void)inboxPage(messages, config, burmese);
    }
    return 0;
}
