#pragma once
// What the support chat keeps between its loads and sends: the chosen conversation, its ticket
// as last loaded, the other tickets of the device, whether the selection has loaded, whether a
// load runs, and the composer's text (kept here so it survives page changes). Each change goes
// through a named step, so the rules that tie the fields together hold everywhere: a new
// selection resets the page, and an answer for an older selection is dropped.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vamu::services {

class ChatState {
public:
    using Json = nlohmann::ordered_json;

    // The chosen ticket's id; none for the device's direct conversation.
    const std::optional<std::string>& chatId() const { return chatId_; }
    const std::optional<Json>& ticket() const { return ticket_; }
    const Json& otherTickets() const { return otherTickets_; }
    bool chatLoaded() const { return chatLoaded_; }
    bool chatBusy() const { return chatBusy_; }
    const QString& composer() const { return composer_; }

    // The selection of the page. A different one resets the page: composer, ticket and the
    // loaded mark go. True when it changed.
    bool select(std::optional<std::string> chatId);
    void setComposer(QString text) { composer_ = std::move(text); }

    // A load begins for the present selection, which it returns; none (and nothing changes)
    // while another load runs.
    std::optional<std::optional<std::string>> startLoad();
    void endLoad() { chatBusy_ = false; }
    // A load's answer for the selection it began with. Dropped (false) when the selection has
    // changed since; otherwise the conversation and the other tickets are replaced.
    bool takeLoad(const std::optional<std::string>& startedFor, std::optional<Json> ticket,
                  Json otherTickets);

    // A ticket the service just made for this conversation becomes its ticket.
    void created(Json ticket) { ticket_ = std::move(ticket); }
    // The text went out: it leaves the composer, unless the user typed something else since.
    void sent(const QString& text);

private:
    std::optional<std::string> chatId_;
    std::optional<Json> ticket_;
    Json otherTickets_ = Json::array();
    bool chatLoaded_ = false;
    bool chatBusy_ = false;
    QString composer_;
};

}  // namespace vamu::services
