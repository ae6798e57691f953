#pragma once
// What the stand-in service publishes as news: an app configuration with an announcement, a
// Home banner and a newer Windows build; a feed with a mix of messages (some for this client,
// some for the mobile app, one read, one dismissed); an unread support count; and read receipts
// that mark a message read in the feed from then on. The demo run and the services' tests
// share it.

#include <memory>
#include <string>

#include "testing/service/stand_in_service.h"

namespace vamu::testing {

inline constexpr char kDemoAnnouncement[] =
    "Welcome to the Vamunet Windows beta.\n\nThis build is a preview: report anything odd "
    "through Support Chat.";

// The feed's ids, in the feed's order, and those a Windows client keeps.
inline constexpr const char* kDemoFeedIds[] = {"welcome",   "windows-routes", "android-widget",
                                               "phone-apk", "phone-update",   "maintenance",
                                               "old-survey"};
inline constexpr const char* kDemoVisibleIds[] = {"welcome", "windows-routes", "maintenance"};

struct NewsState;

// Answers "/api/app-config", "/api/messages/feed", "/api/support-tickets/mine/unread" and the
// receipt of every feed message. The returned state lives as long as the scripts.
std::shared_ptr<NewsState> answerNewsPaths(StandInService& service);

}  // namespace vamu::testing
