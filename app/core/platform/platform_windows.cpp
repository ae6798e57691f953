// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include "app/core/platform/platform.h"

namespace vamu::platform {

const char* executableSuffix() {
    return ".exe";
}

std::string curlProgram() {
    // SystemRoot is set by Windows for every process; %SystemRoot%\System32 is where curl ships.
    wchar_t root[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return {};
    }
    const std::wstring path = std::wstring(root, n) + L"\\System32\\curl.exe";
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(),
                            static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        out.data(), size, nullptr, nullptr);
    return out;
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
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return light == 0;
}

}  // namespace vamu::platform
