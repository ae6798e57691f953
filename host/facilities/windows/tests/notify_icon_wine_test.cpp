/*
 * Checks the tray icon in two parts: sorting callback messages, which needs no shell, and adding,
 * changing and removing an icon, where the shell's own answers count. Both create a hidden window
 * as the icon's owner and destroy it at the end. The second test skips itself when the shell
 * refuses the first add.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "host/tray/notify_icon.h"

namespace vamu::host {
namespace {

using win::TrayMouse;

HWND hiddenWindow() {
    // The system's STATIC class saves registering one, and without WS_VISIBLE the window stays
    // hidden.
    return CreateWindowExW(0, L"STATIC", L"notify icon owner", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

TEST(NotifyIcon, CallbackMessagesOfOurIconAndWindowOnly) {
    HWND window = hiddenWindow();
    ASSERT_NE(window, nullptr);
    // A made-up handle that only has to differ from window; no window is created for it.
    HWND other = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234));
    const UINT callback = win::kTrayCallbackMessage;
    struct Case {
        MSG msg;
        TrayMouse expected;
    };
    // The low word of lParam carries the mouse message, the high word the icon's id. The last
    // three rows each spoil one condition of the first: id 2 instead of 1, another window, and
    // WM_APP + 41 instead of the callback message.
    const Case cases[] = {
        {{window, callback, 0, MAKELPARAM(WM_LBUTTONUP, 1), 0, {}}, TrayMouse::LeftReleased},
        {{window, callback, 0, MAKELPARAM(WM_RBUTTONUP, 1), 0, {}}, TrayMouse::RightReleased},
        {{window, callback, 0, MAKELPARAM(WM_LBUTTONDOWN, 1), 0, {}}, TrayMouse::Other},
        {{window, callback, 0, MAKELPARAM(WM_MOUSEMOVE, 1), 0, {}}, TrayMouse::Other},
        {{window, callback, 0, MAKELPARAM(WM_LBUTTONUP, 2), 0, {}}, TrayMouse::Other},
        {{other, callback, 0, MAKELPARAM(WM_LBUTTONUP, 1), 0, {}}, TrayMouse::Other},
        {{window, WM_APP + 41, 0, MAKELPARAM(WM_LBUTTONUP, 1), 0, {}}, TrayMouse::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LOWORD(c.msg.lParam));
        EXPECT_EQ(win::classifyTrayCallback(&c.msg, window), c.expected);
    }
    // Pins the number, since the table's wrong message, WM_APP + 41, is wrong only while the
    // constant is something else.
    EXPECT_EQ(win::kTrayCallbackMessage, static_cast<unsigned>(WM_APP + 40));
    DestroyWindow(window);
}

TEST(NotifyIcon, TheShellsAnswersDecideWhetherTheIconIsShown) {
    HWND window = hiddenWindow();
    ASSERT_NE(window, nullptr);
    // A system icon loaded this way is shared, so the test must not destroy it.
    win::NotifyIcon icon(window, LoadIconW(nullptr, IDI_APPLICATION));
    const TrayPicture quiet = trayPicture(false, false, false);
    if (!icon.add(quiet)) {
        DestroyWindow(window);
        GTEST_SKIP() << "the shell refused the icon: this Wine runs without a notification area "
                        "(the null window driver has none; the runner gives it one under Xvfb)";
    }
    EXPECT_TRUE(icon.modify(trayPicture(true, true, true)));
    icon.remove();
    // A removed icon is gone from the shell, so changing it is refused.
    EXPECT_FALSE(icon.modify(quiet));
    // Added again, as after an Explorer restart.
    EXPECT_TRUE(icon.add(quiet));
    // Removed while its owner window still exists, so the shell is not left with an icon whose
    // window is gone.
    icon.remove();
    DestroyWindow(window);
}

}  // namespace
}  // namespace vamu::host
