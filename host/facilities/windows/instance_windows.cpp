#include <windows.h>

#include "host/facilities/instance.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {

namespace {

void restoreRunningWindow() {
    HWND window = FindWindowW(nullptr, win::kWindowTitle);
    if (window != nullptr) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
}

// The running instance is found through its window, so nothing needs to be listened for.
class MutexClaim final : public InstanceClaim {
public:
    void onRestoreRequested(std::function<void()>) override {}
};

}  // namespace

bool instanceRunning() { return FindWindowW(nullptr, win::kWindowTitle) != nullptr; }

std::unique_ptr<InstanceClaim> claimInstance() {
    // Never released: the mutex goes away with the process.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\VamunetWindows");
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        restoreRunningWindow();
        return nullptr;
    }
    return std::make_unique<MutexClaim>();
}

}  // namespace vamu::host
