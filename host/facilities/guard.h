#pragma once
// The kill-switch guard: while it is up, new outbound connections of the machine are refused
// except those the tunnel needs (see guard_policy.h). It lives exactly as long as the host
// process holds it: nothing is stored, and the system removes it when the host ends.

#include <memory>
#include <optional>

#include "host/facilities/facility_failure.h"

namespace vamu::host {

class KillSwitchGuard {
public:
    virtual ~KillSwitchGuard() = default;
    // True when the guard is up after the call. A guard that is up already stays as it is.
    virtual bool raise() = 0;
    // True when the guard is down after the call; on false it stays up and may be released again.
    virtual bool release() = 0;
    // Why the last raise or release answered false: its step and the system's code. None after
    // one that answered true.
    virtual std::optional<FacilityFailure> failure() const = 0;
};

// The platform's guard for the running host executable and the helpers beside it.
std::unique_ptr<KillSwitchGuard> makeKillSwitchGuard();

}  // namespace vamu::host
