// What the user's choices on the screens do to the controller: the server, the page, the
// switches of the preferences and the theme mode.

#include <algorithm>

#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

// Applies what the user picks on the screens: the server, the page, the preferences and the theme.
// choose may have to stop a connection and begin another, while the other setters change their
// value at once. choose, setPreference and setThemeMode also call save.
async::Task<void> Tunnel::choose(std::string id) {
    const bool eligibleId = std::any_of(servers.begin(), servers.end(), [&](const ServerRecord& r) {
        return textOf(*r, "id").value_or(std::string()) == id;
    });
    if (busy || !eligibleId) {
        co_return;
    }
    if (wantConnected && serverId == id) {
        co_return;
    }
    if (wantConnected) {
        cancelRetry();
        co_await stop();
        // The wish may be withdrawn during the stop; the new id is then not taken.
        if (!wantConnected) {
            co_return;
        }
    }
    if (!mounted || quitting) {
        co_return;
    }
    redraw([&] { serverId = id; });
    save();
    co_await begin();
}

void Tunnel::showPage(int shown) {
    redraw([&] { page = shown; });
}

void Tunnel::setPreference(bool Preferences::*field, bool on) {
    redraw([&] { preferences.*field = on; });
    save();
}

int Tunnel::themeMode() const {
    return setup_.theme->mode();
}

void Tunnel::setThemeMode(int mode) {
    setup_.theme->setMode(mode);
    save();
}

void Tunnel::setNotice(std::string text) {
    preferences.notice = std::move(text);
}

void Tunnel::setTaskRunning(bool on) {
    taskRunning = on;
    redraw();
}

// While this is set, begin returns without starting anything.
void Tunnel::setUpgrading(bool on) {
    upgrading = on;
}

// Sets only the flag: begin then refuses to start.
void Tunnel::quitForInstaller() {
    quitting = true;
}

}  // namespace vamu::tunnel
