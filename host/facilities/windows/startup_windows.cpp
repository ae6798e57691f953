/*
 * Turns start at logon on or off for the current user through one value under the Run key, whose
 * commands Windows starts at logon.
 */
#include <windows.h>

#include "host/facilities/startup.h"

namespace vamu::host {

bool setStartAtLogon(bool enabled, const std::string&) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                        nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool done = false;
    if (enabled) {
        wchar_t path[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A result of MAX_PATH means the path was cut off; nothing is written then and done stays
        // false.
        if (n > 0 && n < MAX_PATH) {
            // Quoted, so a folder with blanks still names exactly this executable.
            std::wstring command = L"\"" + std::wstring(path, n) + L"\" --startup";
            // The registry wants bytes, terminating zero included: 20 characters give (20 + 1) * 2
            // = 42.
            const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
            done = RegSetValueExW(key, L"Vamunet", 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(command.c_str()),
                                  bytes) == ERROR_SUCCESS;
        }
    } else {
        const LSTATUS status = RegDeleteValueW(key, L"Vamunet");
        // A value already missing is the state asked for, so turning it off twice succeeds.
        done = status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(key);
    return done;
}

}  // namespace vamu::host
