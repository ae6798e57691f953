// How the helper ends. The app only logs the number, so the values are fixed once and for all.
#pragma once

#include <string_view>

namespace vamu::awg {

enum ExitCode : int {
    kExitListenerStopped = 0,
    kExitBadConfiguration = 2,
    kExitStackFailed = 3,
    kExitSettingsRejected = 4,
    kExitListenFailed = 5,
    kExitDeviceDown = 6,
};

// 10 plus the position of the first keyword found in the device's error text, else 4.
int exitCodeForSettingsError(std::string_view errorText);

}  // namespace vamu::awg
