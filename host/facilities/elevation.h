#pragma once
// Elevation: the host needs administrator rights for the tunnel and the kill switch. When it
// lacks them it asks the system for an elevated copy of itself, forwarding only "--startup".

#include <string>

namespace vamu::host {

bool isElevated();

enum class RelaunchResult {
    Started,  // an elevated copy took over; this process ends with 0
    Failed,   // declined, unavailable or failed; this process goes on unelevated
};

// `executablePath` is this program; `startup` says whether to pass "--startup".
RelaunchResult relaunchElevated(const std::string& executablePath, bool startup);

// The parameters of the elevated copy: exactly "--startup" or nothing.
inline std::string elevatedParameters(bool startup) { return startup ? "--startup" : ""; }

}  // namespace vamu::host
