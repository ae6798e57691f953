#pragma once
// Where a downloaded installer waits and what it is called. The app downloads into this place
// and the host starts nothing but a file of this name from it, so both read this one definition.

#include <string>
#include <string_view>

namespace vamu::platform {

// The update folder's name inside Program Files on Windows.
inline constexpr char kUpdateFolderName[] = "Vamunet Updates";
// The update folder on Linux: writable by the administrator alone, as Program Files is.
inline constexpr char kLinuxUpdateFolder[] = "/var/cache/vamunet/updates";

// "Vamunet-Windows-x64-Beta-" + version + "-Setup.exe".
inline std::string installerFileName(std::string_view version) {
    return "Vamunet-Windows-x64-Beta-" + std::string(version) + "-Setup.exe";
}

}  // namespace vamu::platform
