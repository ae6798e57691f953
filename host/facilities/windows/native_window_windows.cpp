// clang-format off
#include <windows.h>
#include <dwmapi.h>
#include <io.h>
// clang-format on

#include <cstdio>
#include <iostream>

#include "host/facilities/windows/native_window.h"
#include "host/facilities/windows/restore_request.h"

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace vamu::host::win {

void applyTitleBarTheme(void* window) {
    DWORD light = 1;
    DWORD size = sizeof(light);
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
        return;  // left as Windows draws it
    }
    // The setting says whether apps are light and the attribute whether the title bar is dark, so
    // the value is inverted: 0 gives TRUE, 1 gives FALSE.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(window), DWMWA_USE_IMMERSIVE_DARK_MODE, &dark,
                          sizeof(dark));
}

NativeEvent classify(const void* message) {
    const MSG* msg = static_cast<const MSG*>(message);
    // Windows sends this event on each resume, also when no user is present.
    if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC) {
        return NativeEvent::Resumed;
    }
    // lParam can be zero for this message, so it is tested before being read as the name of the
    // changed setting.
    if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
        lstrcmpW(reinterpret_cast<LPCWSTR>(msg->lParam), L"ImmersiveColorSet") == 0) {
        return NativeEvent::ColorsChanged;
    }
    if (msg->message == restoreRequestMessage()) {
        return NativeEvent::RestoreRequested;
    }
    return NativeEvent::Other;
}

void allowRestoreRequest(void* window) {
    // Windows blocks most messages from a process of lower integrity; this lets the one message
    // through, for this window only.
    ChangeWindowMessageFilterEx(static_cast<HWND>(window), restoreRequestMessage(), MSGFLT_ALLOW,
                                nullptr);
}

void attachConsole() {
    // Works when the parent process has a console; otherwise the debugger case below is tried.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stdout);
        freopen_s(&ignored, "CONOUT$", "w", stderr);
        return;
    }
    // Without a debugger no console is opened, so an ordinary start shows no extra window.
    if (IsDebuggerPresent() && AllocConsole()) {
        FILE* ignored = nullptr;
        if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0) {
            _dup2(_fileno(stdout), 1);
        }
        if (freopen_s(&ignored, "CONOUT$", "w", stderr) != 0) {
            _dup2(_fileno(stdout), 2);
        }
        std::ios::sync_with_stdio();
    }
}

}  // namespace vamu::host::win
