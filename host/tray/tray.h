#pragma once
// The tray's behaviour: when the icon is added, refreshed or re-added, what a click and each
// menu choice do, and how `iconShown` follows the shell's answers. The shell that draws the
// icon is behind `TrayShell`, so this runs the same against Qt's tray class and in tests.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "host/channel/host_state.h"
#include "host/tray/tray_model.h"

namespace vamu::host {

class TrayShell {
public:
    virtual ~TrayShell() = default;
    // Registers the icon anew. True when the shell accepted it.
    virtual bool add(const TrayPicture& picture) = 0;
    // Changes the registered icon. True when the shell accepted the change.
    virtual bool modify(const TrayPicture& picture) = 0;
    virtual void remove() = 0;
};

class Tray {
public:
    struct Actions {
        std::function<void()> restoreWindow;               // restore and bring to the front
        std::function<void(const std::string&)> sendCall;  // a call to the app, null argument
    };

    Tray(HostState& state, TrayShell& shell, Actions actions);

    // Puts the icon up or refreshes it with the current state word; `balloon` announces it.
    void putUp(bool balloon);
    // The shell forgot every icon (Explorer restarted): add ours again, quietly. When that fails
    // the window comes back, since the close button would otherwise hide it beyond reach.
    void shellRestarted();
    // Left button released on the icon.
    void clicked();
    // The entries as the menu shows them right now.
    std::array<MenuEntry, 3> menu() const;
    // A menu entry was chosen, or the menu was dismissed (`nothing`).
    void chose(std::optional<MenuCommand> choice);
    // Takes the icon away for good (the main window is going).
    void remove();

private:
    HostState& state_;
    TrayShell& shell_;
    Actions actions_;
};

}  // namespace vamu::host
