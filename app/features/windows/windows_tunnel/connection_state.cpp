/*
 * Folds the controller's flags, several of which may be set at once, into one state and gives its
 * display name. The order of the tests is the rule: the first that matches decides, so quitting
 * hides everything else. Moving a test changes what overlapping flags show.
 */
#include "app/features/windows/windows_tunnel/connection_state.h"

namespace vamu::tunnel {

ConnectionState connectionState(const StateFlags& f) {
    if (f.quitting) {
        return ConnectionState::Quitting;
    }
    if (f.loadingServers) {
        return ConnectionState::Loading;
    }
    if (f.stopping) {
        return ConnectionState::Stopping;
    }
    if (f.busy) {
        // Without a wish for the tunnel, a busy controller is tearing one down.
        return f.wantConnected ? ConnectionState::Connecting : ConnectionState::Stopping;
    }
    // Reached only when not busy: a running engine with `busy` and `wantConnected` set still shows
    // as Connecting.
    if (f.engine) {
        return f.linkSuspect ? ConnectionState::Checking : ConnectionState::Connected;
    }
    if (f.wantConnected) {
        return f.retryPending ? ConnectionState::WaitingToRetry : ConnectionState::Connecting;
    }
    return ConnectionState::Idle;
}

QString stateName(ConnectionState s) {
    switch (s) {
        case ConnectionState::Loading:
            return QStringLiteral("Loading");
        case ConnectionState::Idle:
            return QStringLiteral("Idle");
        case ConnectionState::Connecting:
            return QStringLiteral("Connecting");
        case ConnectionState::Connected:
            return QStringLiteral("Connected");
        case ConnectionState::Checking:
            return QStringLiteral("Checking");
        case ConnectionState::WaitingToRetry:
            return QStringLiteral("Waiting to retry");
        case ConnectionState::Stopping:
            return QStringLiteral("Stopping");
        case ConnectionState::Quitting:
            return QStringLiteral("Quitting");
    }
    // Only a value outside the enum gets here; it gives a null string.
    return {};
}

}  // namespace vamu::tunnel
