#pragma once
// The XDG autostart entry that starts the host at logon.

#include <optional>
#include <string>

namespace vamu::host {

// The entry's text for `executablePath`, started with "--startup"; nothing for a path that no
// entry can hold safely: not absolute, or holding a control character (a line break would add
// keys of its own) or ending in a backslash.
std::optional<std::string> autostartEntry(const std::string& executablePath);

}  // namespace vamu::host
