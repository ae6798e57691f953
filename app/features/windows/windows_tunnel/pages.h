#pragma once
// The pages of the main window, in navigation order. The controller keeps the current one
// because the service parts load differently while the user is on a page.

namespace vamu {

enum Page { HomePage = 0, ServersPage = 1, SupportChatPage = 2, InboxPage = 3, SettingsPage = 4 };
inline constexpr int kPageCount = 5;

}  // namespace vamu
