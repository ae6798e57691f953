#pragma once
// Where the client keeps its files: LOCALAPPDATA\Vamunet on Windows, the XDG data folder
// ($XDG_DATA_HOME or ~/.local/share) followed by "Vamunet" on Linux.

#include <QString>

namespace vamu::files {

QString appDataFolder();

}  // namespace vamu::files
