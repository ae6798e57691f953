/*
 * Scripts the service's news side: the app configuration, the message feed, the unread count and
 * the read receipts. The feed and receipt handlers share one NewsState, so a receipt accepted for
 * a message shows in the next feed; the configuration and the unread count are constant. Requests
 * other than the configuration must carry a string hwid, but it isn't used to tell devices apart:
 * what one marks as read is read for all.
 */
#include "testing/tunnel/demo_news.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace vamu::testing {

using Json = nlohmann::ordered_json;

// The mutex guards the set of read message ids, which starts with one entry so that the first feed
// already holds a read message.
struct NewsState {
    std::mutex mutex;
    std::set<std::string> read = {"maintenance"};
};

namespace {

Json message(const char* id, const char* title, const char* body, Json extra = Json::object()) {
    Json m = {{"id", id}, {"title", title}, {"body", body}};
    // Keys in `extra` are added to the three basic ones, and would replace one of the same name.
    m.update(extra);
    return m;
}

Json feed(const std::set<std::string>& read) {
    Json messages = Json::array({
        message("welcome", "Welcome to Vamunet",
                "Thanks for trying the Windows beta. Tap the mascot on Home to connect to the "
                "fastest server."),
        message("windows-routes", "Faster routes on Windows",
                "Build 9.20 measures every server again after each catalogue refresh.",
                {{"platform", "WINDOWS"}, {"kind", "NEWS"}}),
        message("android-widget", "A home-screen widget", "Connect from your phone's home screen.",
                {{"platform", "ANDROID"}}),
        message("phone-apk", "Get the phone app", "Install it from our site.",
                {{"actionUrl", "https://vamunet.example/download/vamunet.apk"}}),
        message("phone-update", "Version 1.0.9 is out", "Update the app on your phone.",
                {{"kind", "UPDATE"}}),
        message("maintenance", "Planned maintenance",
                "Singapore 1 restarts on Sunday at 02:00 UTC for about ten minutes."),
        message("old-survey", "Tell us what you think", "The survey has closed.",
                {{"receipt",
                  {{"readAt", "2026-11-01T09:00:00Z"}, {"dismissedAt", "2026-11-02T09:00:00Z"}}}}),
    });
    for (Json& m : messages) {
        // The list is built afresh for each request, so receipts are put on here. A message that
        // brings its own keeps it: "old-survey" stays dismissed even if its id is in the set,
        // while "maintenance" gets a read time and a null dismissal.
        if (read.count(m["id"].get<std::string>()) && !m.contains("receipt")) {
            m["receipt"] = {{"readAt", "2026-12-19T08:00:00Z"}, {"dismissedAt", nullptr}};
        }
    }
    return Json{{"success", true}, {"messages", messages}};
}

// `body` is written on success alone, so a caller that passes one must check the result before
// reading it.
bool identified(const RecordedRequest& r, Json* body = nullptr) {
    const Json asked = Json::parse(r.body, nullptr, false);
    if (!asked.is_object() || !asked.contains("hwid") || !asked["hwid"].is_string()) {
        return false;
    }
    if (body) {
        *body = asked;
    }
    return true;
}

const ScriptedAnswer kRefused{400, R"({"success":false})"};

}  // namespace

std::shared_ptr<NewsState> answerNewsPaths(StandInService& service) {
    auto state = std::make_shared<NewsState>();
    Json config = {{"announcement", kDemoAnnouncement},
                   {"homeBannerEnabled", true},
                   {"homeBannerText",
                    "**New:** faster servers in [color=#1ab982]Singapore[/color] and "
                    "[i]Tokyo[/i]. [u]Kill Switch[/u] is in beta."},
                   {"windowsLatestBuild", 10}};
    // Serialized once, at set-up; later requests get this same text.
    service.answer("/api/app-config",
                   ScriptedAnswer{200, Json{{"success", true}, {"config", config}}.dump()});
    service.answer("/api/messages/feed", [state](const RecordedRequest& r) {
        if (!identified(r)) {
            return kRefused;
        }
        std::lock_guard lock(state->mutex);
        return ScriptedAnswer{200, feed(state->read).dump()};
    });
    service.answer("/api/support-tickets/mine/unread", [](const RecordedRequest& r) {
        return identified(r) ? ScriptedAnswer{200, R"({"success":true,"count":1})"} : kRefused;
    });
    // Each id gets an exact path of its own, so a message has a receipt path just when its id is
    // in this list. The handler keeps the id as its own string.
    for (const char* id : kDemoFeedIds) {
        service.answer("/api/messages/" + std::string(id) + "/receipt",
                       [state, id = std::string(id)](const RecordedRequest& r) {
                           Json body;
                           // "READ" is the one action accepted; another, or none, is refused and
                           // leaves the set as it was.
                           if (!identified(r, &body) || body.value("action", "") != "READ") {
                               return kRefused;
                           }
                           std::lock_guard lock(state->mutex);
                           // Inserting an id that is already there changes nothing, so a repeated
                           // receipt succeeds like the first.
                           state->read.insert(id);
                           return ScriptedAnswer{200, R"({"success":true})"};
                       });
    }
    return state;
}

}  // namespace vamu::testing
