#pragma once
// The elevated relaunch through pkexec.

#include <optional>
#include <string>
#include <vector>

namespace vamu::host {

// The arguments of pkexec for `executablePath`: env with the few variables the elevated copy
// needs to reach the user's display, then the program. pkexec clears the environment, and env is
// the one way through it; env reads every leading argument holding "=" as a variable, so a path
// with "=" (or one that is not absolute) is refused: nothing.
// The host where the package installs it is run by pkexec directly: the package's polkit action
// names that program, so the prompt shows the product and keeps the answer for a while, and the
// action's allow_gui keeps DISPLAY and XAUTHORITY.
std::optional<std::vector<std::string>> pkexecArguments(const std::string& executablePath,
                                                        bool startup);

// The host's path in the Linux package, the program its polkit action names.
inline constexpr char kPackagedHost[] = VAMU_PACKAGED_HOST;

}  // namespace vamu::host
