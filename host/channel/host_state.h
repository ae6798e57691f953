#pragma once
// Values the host keeps for the whole process. They are touched only on the main thread.

#include <optional>

namespace vamu::host {

struct HostState {
    bool iconShown = false;     // the tray icon is registered with the shell
    bool tunnelOnline = false;  // the last tray state was "online"
    bool tunnelActive = false;  // the last tray state was not "off"
    bool hiddenByApp = false;   // the app asked to hide the window while the icon was shown
    std::optional<bool> tunnelAllowed;  // answer of "canStartTunnel", computed on first use
};

}  // namespace vamu::host
