#pragma once
// The tests' door into the services part: a test that starts from news or a running task the
// service would take a longer story to produce sets them here.

#include <nlohmann/json.hpp>

#include "app/features/windows/windows_services/desktop_services.h"

namespace vamu::services {

class ServicesTestDoor {
public:
    static nlohmann::ordered_json& appConfig(DesktopServices& s) { return s.appConfig_; }
    static nlohmann::ordered_json& inboxMessages(DesktopServices& s) { return s.inboxMessages_; }
    static int& unreadChats(DesktopServices& s) { return s.unreadChats_; }
    static bool& newsBusy(DesktopServices& s) { return s.newsBusy_; }
    static ChatState& chat(DesktopServices& s) { return s.chat_; }
};

}  // namespace vamu::services
