#pragma once
// The connection state of the controller for people and tests, derived from the flags the
// controller's algorithms are written in.

#include <QString>

namespace vamu::tunnel {

enum class ConnectionState {
    Loading,
    Idle,
    Connecting,
    Connected,
    Checking,
    WaitingToRetry,
    Stopping,
    Quitting
};

struct StateFlags {
    bool quitting = false;
    bool loadingServers = false;
    bool busy = false;
    bool stopping = false;  // a stop is running
    bool wantConnected = false;
    bool engine = false;        // an engine process runs
    bool retryPending = false;  // retryTimer is armed
    bool linkSuspect = false;   // the last link check failed once
};

ConnectionState connectionState(const StateFlags& f);

// "Loading", "Idle", "Connecting", "Connected", "Checking", "Waiting to retry", "Stopping",
// "Quitting".
QString stateName(ConnectionState s);

}  // namespace vamu::tunnel
