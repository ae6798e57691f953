#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "host/facilities/elevation.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {

bool isElevated() { return IsUserAnAdmin() != FALSE; }

RelaunchResult relaunchElevated(const std::string&, bool startup) {
    // The path comes from the module itself, not from the caller: at most 259 characters, and a
    // longer or failed path skips the relaunch.
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return RelaunchResult::Failed;
    }
    const std::wstring parameters = win::widen(elevatedParameters(startup));
    HINSTANCE result = ShellExecuteW(nullptr, L"runas", path,
                                     parameters.empty() ? nullptr : parameters.c_str(), nullptr,
                                     SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32 ? RelaunchResult::Started
                                                  : RelaunchResult::Failed;
}

}  // namespace vamu::host
