#include <windows.h>

#include "host/tray/shell_restart.h"

namespace vamu::host::win {

namespace {
// Registered before the entry runs, so the id is known before any window exists.
const UINT taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
}  // namespace

bool isShellRestart(const void* nativeMessage) {
    const MSG* msg = static_cast<const MSG*>(nativeMessage);
    return taskbarCreatedMessage != 0 && msg != nullptr && msg->message == taskbarCreatedMessage;
}

void allowShellRestart(void* window) {
    if (taskbarCreatedMessage != 0 && window != nullptr) {
        ChangeWindowMessageFilterEx(static_cast<HWND>(window), taskbarCreatedMessage, MSGFLT_ALLOW,
                                    nullptr);
    }
}

}  // namespace vamu::host::win
