/*
 * Turns the host's tunnel flags into shell requests, and clicks and menu choices into actions. The
 * iconShown flag in the shared HostState holds the shell's last answer and decides between add and
 * modify, and whether remove does anything. State and shell are held by reference, so both must
 * outlive the tray.
 */
#include "host/tray/tray.h"

namespace vamu::host {

Tray::Tray(HostState& state, TrayShell& shell, Actions actions)
    : state_(state), shell_(shell), actions_(std::move(actions)) {}

void Tray::putUp(bool balloon) {
    const TrayPicture picture = trayPicture(state_.tunnelOnline, state_.tunnelActive, balloon);
    // A refused change leaves `iconShown` false, so the next refresh adds the icon again.
    state_.iconShown = state_.iconShown ? shell_.modify(picture) : shell_.add(picture);
}

void Tray::shellRestarted() {
    // Cleared first so that putUp adds; left true, it would modify an icon the shell has
    // forgotten.
    state_.iconShown = false;
    putUp(false);
    if (!state_.iconShown) {
        actions_.restoreWindow();
    }
}

void Tray::clicked() {
    actions_.restoreWindow();
}

std::array<MenuEntry, 3> Tray::menu() const {
    return menuEntries(state_.tunnelActive);
}

void Tray::chose(std::optional<MenuCommand> choice) {
    const TrayReaction reaction = reactionTo(choice, state_.tunnelActive);
    if (reaction.restoreWindow) {
        actions_.restoreWindow();
    }
    if (reaction.call) {
        actions_.sendCall(*reaction.call);
    }
}

void Tray::remove() {
    if (state_.iconShown) {
        shell_.remove();
        state_.iconShown = false;
    }
}

}  // namespace vamu::host
