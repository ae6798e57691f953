#pragma once
// The system's open-file dialog for images ("PNG / JPEG").

#include <optional>
#include <string>

namespace vamu::host {

// The chosen file's full path as UTF-8, or nothing when the user cancelled or the dialog failed.
// `owner` is the native handle of the main window (may be null).
std::optional<std::string> pickImage(void* owner);

}  // namespace vamu::host
