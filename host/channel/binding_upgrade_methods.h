#pragma once
// The methods "binding" (the device binding id) and "upgrade" (start a downloaded installer).

#include <functional>
#include <optional>
#include <string>

#include "host/channel/host_channel.h"

namespace vamu::host {

struct BindingUpgradeFacilities {
    // The id, or nothing when the credential store failed.
    std::function<std::optional<std::string>()> deviceBindingId;
    // Starts the installer of a version; true when it was started.
    std::function<bool(const std::string& version)> launchInstaller;
};

void addBindingUpgradeMethods(HostChannel& channel, BindingUpgradeFacilities facilities);

}  // namespace vamu::host
