// The controller's status line, tray state, preferences file and event log.

#include "app/core/errors/failure.h"
#include "app/core/files/files.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

namespace {
constexpr qint64 kPreferencesLimit = 1 << 20;
}

QString Tunnel::folder() const {
    return setup_.folder;
}

QString Tunnel::settings() const {
    return folder() + QStringLiteral("/preferences.json");
}

void Tunnel::show(const QString& text) {
    if (!mounted) {
        return;
    }
    status = text;
    emit changed();
}

void Tunnel::toast(const QString& text) {
    if (mounted) {
        emit toastShown(text);
    }
}

// `change` is skipped once `mounted` is false, so state that must be set regardless has to be
// written outside, as stop does with `busy` and `stopping`.
void Tunnel::redraw(const std::function<void()>& change) {
    if (!mounted) {
        return;
    }
    if (change) {
        change();
    }
    emit changed();
}

// A repeated state returns early, so the "online" sent after each good link check reaches the host
// and the log only when it differs from the last state.
void Tunnel::updateTray(const QString& state) {
    if (state == trayState) {
        return;
    }
    trayState = state;
    if (host_) {
        host_->notify("state", state.toStdString());
    }
    logEvent(state);
    redraw();
}

// Only an IoError turns into default preferences; an exception of another type passes on to the
// caller.
Preferences Tunnel::readPreferencesFile() const {
    try {
        return readPreferences(files::readWhole(settings(), kPreferencesLimit));
    } catch (const IoError&) {
        return Preferences{};
    }
}

void Tunnel::save() {
    preferences.theme = setup_.theme->mode();
    // With no server selected, the id saved earlier is written back, so saving another preference
    // does not lose it.
    const auto server = serverId ? serverId : preferences.savedServerId;
    try {
        files::ensureFolder(folder());
        files::writeWhole(settings(), preferencesText(preferences, server));
    } catch (const IoError&) {
        show(QStringLiteral("Could not save preferences"));
    }
}

void Tunnel::logEvent(const QString& text) {
    if (setup_.headless) {
        return;
    }
    log_.log(eventLine(setup_.wallClock(), text));
}

void Tunnel::startupMark(const QString& milestone) {
    // Dereferenced before the running test, so `setup_.startup` must be set even when nothing is
    // being timed.
    const async::Stopwatch& startup = *setup_.startup;
    if (!startup.isRunning()) {
        return;
    }
    logEvent(QStringLiteral("Startup 9.20 %1 %2ms").arg(milestone).arg(startup.elapsed().count()));
}

}  // namespace vamu::tunnel
