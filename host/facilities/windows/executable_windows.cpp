/*
 * Asks Windows for the running program's path and returns it as narrow text, empty when the call
 * fails or the path is cut off.
 */
#include <windows.h>

#include "host/facilities/executable.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {

std::string executablePath() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return {};
    }
    return win::narrow(std::wstring(path, n));
}

}  // namespace vamu::host
