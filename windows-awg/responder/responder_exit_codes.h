// How vamu-awg-responder ends, besides the settings and device codes it shares with vamu-awg
// (4 and 10 to 25 for refused settings, 6 for a device that cannot come up).
#pragma once

namespace vamu::awg {

enum ResponderExitCode : int {
    kResponderStopped = 0,  // SIGTERM or SIGINT
    kResponderUsage = 1,
    kResponderInputUnreadable = 2,
    kResponderTunFailed = 7,
};

}  // namespace vamu::awg
