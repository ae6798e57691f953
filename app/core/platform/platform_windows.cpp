// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include "app/core/platform/platform.h"
#include "app/core/platform/utf16_windows.h"

namespace vamu::platform {

// Callers add this to a program's base name; it includes the dot.
const char* executableSuffix() {
    return ".exe";
}

std::string curlProgram() {
    // SystemRoot is set by Windows for every process; %SystemRoot%\System32 is where curl ships.
    wchar_t root[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
    // On success the count leaves out the terminator. 0 means that the variable is unset or empty,
    // and MAX_PATH or more is the size needed for a value that did not fit, so the caller gets an
    // empty path in both cases.
    if (n == 0 || n >= MAX_PATH) {
        return {};
    }
    return narrow(std::wstring(root, n) + L"\\System32\\curl.exe");
}

const char* nullDevice() {
    return "NUL";
}

SocketErrorCodes socketErrorCodes() {
    return {WSAENETDOWN, WSAENETUNREACH, WSAENOTCONN, WSAEHOSTUNREACH};
}

std::optional<bool> appsUseDarkTheme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    // The type filter makes a value that is not a DWORD fail just like a missing one.
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The setting is stated for light, so it is inverted: 0 gives true, 1 gives false.
    return light == 0;
}

}  // namespace vamu::platform
