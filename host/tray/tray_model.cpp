/*
 * Maps the tunnel flags and a menu choice to texts and reactions without keeping any state, so the
 * caller must pass the current flags each time.
 */
#include "host/tray/tray_model.h"

namespace vamu::host {

std::string stateWord(bool tunnelOnline, bool tunnelActive) {
    // Online is tested first, so it gives "Connected" whatever tunnelActive says.
    if (tunnelOnline) {
        return "Connected";
    }
    return tunnelActive ? "Connecting" : "Disconnected";
}

TrayPicture trayPicture(bool tunnelOnline, bool tunnelActive, bool balloon) {
    const std::string word = stateWord(tunnelOnline, tunnelActive);
    // The shell holds at most 127 characters of tooltip; ours are far shorter.
    TrayPicture picture{.tooltip = "Vamunet - " + word, .balloonText = std::nullopt};
    // For example, offline but active with a balloon gives the tooltip "Vamunet - Connecting" and
    // the balloon "Connecting".
    if (balloon) {
        picture.balloonText = word;
    }
    return picture;
}

// The Toggle text must turn on the same flag as the call in reactionTo, or the entry would do the
// opposite of what it says.
std::array<MenuEntry, 3> menuEntries(bool tunnelActive) {
    return {MenuEntry{MenuCommand::Open, "Open Vamunet"},
            MenuEntry{MenuCommand::Toggle, tunnelActive ? "Disconnect" : "Connect"},
            MenuEntry{MenuCommand::Exit, "Exit"}};
}

TrayReaction reactionTo(std::optional<MenuCommand> choice, bool tunnelActive) {
    if (!choice) {
        return {};
    }
    switch (*choice) {
        case MenuCommand::Open:
            return {.restoreWindow = true, .call = std::nullopt};
        case MenuCommand::Toggle:
            return {.restoreWindow = false, .call = tunnelActive ? "disconnect" : "connect"};
        case MenuCommand::Exit:
            return {.restoreWindow = false, .call = "quit"};
    }
    return {};
}

}  // namespace vamu::host
