#pragma once
// Start at logon: the system starts the host with "--startup" when the user logs on.

#include <string>

namespace vamu::host {

// Adds (enabled) or removes the start-at-logon entry for `executablePath`. True when the entry
// now is as asked; removing an entry that does not exist counts as done.
bool setStartAtLogon(bool enabled, const std::string& executablePath);

}  // namespace vamu::host
