#pragma once
// The methods whose work lies in the host itself: "getHostInfo", "canStartTunnel", "state",
// "startup", "pickImage", "hide" and "exit".

#include <functional>
#include <optional>
#include <string>

#include "host/channel/host_channel.h"

namespace vamu::host {

// What the core methods need from the window and the operating system. The host wires these
// to the real facilities; tests hand in their own.
struct CoreFacilities {
    std::function<bool()> isElevated;
    std::function<bool()> containChildren;
    std::function<bool(bool enabled)> setStartAtLogon;
    std::function<std::optional<std::string>()> pickImage;
    std::function<void()> hideWindow;
    // Destroys the main window and ends the message loop; run after the reply went out.
    std::function<void()> destroyWindow;
    // The tray shows the new state; `balloon` when `tunnelOnline` changed.
    std::function<void(bool balloon)> trayStateChanged;
};

void addCoreMethods(HostChannel& channel, CoreFacilities facilities);

}  // namespace vamu::host
