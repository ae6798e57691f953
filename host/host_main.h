#pragma once
// The host's start-up and message loop, as the program's entry runs them.

#include <functional>

class QQuickWindow;

namespace vamu::host {

// Observers of a run, for measurements; the program itself passes none.
struct HostHooks {
    // Called once, after the main window has rendered its first frame.
    std::function<void(QQuickWindow& window)> firstFrame;
};

// The whole run of the host: elevation, single instance, window, channel, tray, the app
// library and the loop. Returns the process's exit code.
int runHost(int argc, char** argv, const HostHooks& hooks = {});

}  // namespace vamu::host
