#include <windows.h>

#include "host/facilities/instance.h"
#include "host/facilities/windows/restore_request.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {

namespace {

// How long a later start waits for the first instance to take its request.
constexpr UINT kRestoreRequestWaitMs = 5000;

// Asks the running instance's window to restore itself, and lets it take the foreground, which
// Windows grants only to a process the foreground process (this one, just started) allows.
void askRunningInstanceToRestore() {
    HWND window = FindWindowW(nullptr, win::kWindowTitle);
    if (window == nullptr) {
        return;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != 0) {
        AllowSetForegroundWindow(process);
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, win::restoreRequestMessage(), 0, 0, SMTO_ABORTIFHUNG,
                        kRestoreRequestWaitMs, &ignored);
}

// The request arrives as a window message, which the main window handles itself.
class MutexClaim final : public InstanceClaim {
public:
    void onRestoreRequested(std::function<void()>) override {}
};

}  // namespace

bool instanceRunning() {
    return FindWindowW(nullptr, win::kWindowTitle) != nullptr;
}

std::unique_ptr<InstanceClaim> claimInstance() {
    // Never released: the mutex goes away with the process.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\VamunetWindows");
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) {
            CloseHandle(mutex);
        }
        askRunningInstanceToRestore();
        return nullptr;
    }
    return std::make_unique<MutexClaim>();
}

}  // namespace vamu::host
