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
std::optional<std::vector<std::string>> pkexecArguments(const std::string& executablePath,
                                                        bool startup);

}  // namespace vamu::host
