/*
 * Checks the single-instance handshake between real processes. One child claims the instance and
 * runs a message loop for a hidden window; once that window can be found, a second child tries to
 * claim too and must be refused. The refused start's restore request has to reach the first
 * child's window procedure, which ends the loop. The children report through their exit codes, so
 * the test needs no other channel to them.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "host/facilities/instance.h"
#include "host/facilities/windows/native_window.h"
#include "host/facilities/windows/tests/wine_support.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {
namespace {

using namespace wintest;

constexpr UINT_PTR kGiveUpTimer = 1;

LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    // classify takes a whole MSG, so one is rebuilt from the procedure's arguments, with time and
    // cursor position left at zero.
    const MSG msg{window, message, w, l, 0, {}};
    if (win::classify(&msg) == win::NativeEvent::RestoreRequested) {
        // The number given here travels in WM_QUIT's wParam and becomes the child's exit code: 0
        // for a request, 2 from the timer below.
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_TIMER && w == kGiveUpTimer) {
        PostQuitMessage(2);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// A first instance as the host is one: the claim, then a hidden window with the host's title
// that lets restore requests through. Ends with 0 once a request arrived, 2 when none came.
const Role ownerRole("instance-owner", [](int, char**) {
    // Kept in a local until the role returns, so the claim outlasts the message loop and the
    // second start meets it.
    const auto claim = claimInstance();
    if (!claim) {
        return 3;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ownerProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VamuInstanceOwner";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, win::kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0,
                        100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 4;
    }
    win::allowRestoreRequest(window);
    // Bounds the loop: without a request the timer ends it, where GetMessageW would otherwise
    // block for good.
    SetTimer(window, kGiveUpTimer, kProcessWaitMs, nullptr);
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, so the comparison with 0 ends the loop
    // on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
});

// Exit code 0 means the claim was refused, the expected outcome while an owner runs; 1 means it
// was granted.
const Role secondRole("second-start", [](int, char**) { return claimInstance() ? 1 : 0; });

// A started process may not have made its window yet, so this polls every 50 ms, up to
// kProcessWaitMs, before the second start is let loose.
bool windowAppears() {
    for (DWORD waited = 0; waited < kProcessWaitMs; waited += 50) {
        if (instanceRunning()) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

TEST(SingleInstance, SecondStartAsksTheFirstToRestoreThroughItsWindowAndEnds) {
    ASSERT_FALSE(instanceRunning());
    Child first("instance-owner");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(windowAppears()) << first.output();

    Child second("second-start");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(), 0u) << "the second start claimed the instance";
    EXPECT_EQ(first.wait(), 0u) << "the first instance's window got no restore request";
    EXPECT_FALSE(instanceRunning());

    // The mutex went with the first instance; the second start holds none after it ended.
    Child third("second-start");
    ASSERT_TRUE(third.started());
    EXPECT_EQ(third.wait(), 1u) << "nothing held the instance, so a start must claim it";
}

}  // namespace
}  // namespace vamu::host
