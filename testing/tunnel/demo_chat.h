#pragma once
// The stand-in service's support desk: tickets per device kept in memory, the device's direct
// conversation opened by its first message, replies, image uploads stored and served back, and a
// support agent who answers a new message once it has waited a moment (checked whenever the
// device loads its tickets, so no thread of its own runs). The demo run and the chat's tests
// share it.

#include <QByteArray>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/service/stand_in_service.h"

namespace vamu::testing {

struct ChatDeskOptions {
    // How long a user's message waits for support's answer; none: support never answers.
    std::optional<std::chrono::milliseconds> answerAfter = std::chrono::seconds(2);
    // Support's first answer in a conversation carries a picture.
    bool answerWithPicture = true;
};

// What support says first, and then to every later message.
inline constexpr char kSupportFirstAnswer[] =
    "Hello from Vamunet support! Thanks for writing. If a server is slow, open Servers and pick "
    "the one with the lowest number; here is where to look.";
inline constexpr char kSupportAnswer[] = "Thanks, we are looking into it and will write back soon.";

class ChatDesk {
public:
    explicit ChatDesk(ChatDeskOptions options) : options_(options) {}

    // A ticket of another conversation for a device, as the service would list it.
    void addTicket(const std::string& hwid, nlohmann::ordered_json ticket);
    nlohmann::ordered_json ticketsOf(const std::string& hwid) const;
    // The bytes and type of an uploaded or support picture.
    std::optional<std::pair<std::string, std::string>> picture(const std::string& id) const;

    // Each handles one request of its path and answers it.
    ScriptedAnswer mine(const RecordedRequest& r);
    ScriptedAnswer open(const RecordedRequest& r);
    ScriptedAnswer ticketAction(const RecordedRequest& r);

private:
    struct Ticket {
        std::string hwid;
        nlohmann::ordered_json record;
        std::optional<std::chrono::steady_clock::time_point> waitingSince;
    };
    Ticket* find(const std::string& id, const std::string& hwid);
    void answerWaiting(Ticket& ticket);
    std::string storePicture(std::string bytes, std::string type);
    nlohmann::ordered_json message(const char* sender, const std::string& body);

    ChatDeskOptions options_;
    mutable std::mutex mutex_;
    std::vector<Ticket> tickets_;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pictures_;
    int nextId_ = 1;
};

// Answers "/api/support-tickets/mine", "/api/support-tickets" and everything under
// "/api/support-tickets/" with a desk that lives as long as the scripts.
std::shared_ptr<ChatDesk> answerChatPaths(StandInService& service, ChatDeskOptions options = {});

// A small PNG picture of the Servers page, drawn for the desk's answers and the tests.
QByteArray demoPicture(int width = 960, int height = 600);

}  // namespace vamu::testing
