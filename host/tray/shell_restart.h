#pragma once
// Windows only: Explorer broadcasts "TaskbarCreated" when it starts again and has forgotten
// every notification icon.

namespace vamu::host::win {

// Whether a native message (an MSG) is that broadcast.
bool isShellRestart(const void* nativeMessage);

// Lets the broadcast through to `window` although the host runs elevated and Explorer does not.
void allowShellRestart(void* window);

}  // namespace vamu::host::win
