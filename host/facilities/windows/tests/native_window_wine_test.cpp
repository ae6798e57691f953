/*
 * Checks how win::classify sorts raw messages, fed from a table without a real window, and what
 * the manifest embedded in the running program declares.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/facilities/windows/native_window.h"

namespace vamu::host {
namespace {

using win::NativeEvent;

TEST(NativeWindow, ClassifiesTheMessagesTheWindowActsOn) {
    // Registering the same string again yields the same id within a session, so this matches the
    // id other code gets for that string.
    const UINT restore = RegisterWindowMessageW(L"Vamunet.RestoreWindow");
    const wchar_t colors[] = L"ImmersiveColorSet";
    const wchar_t policy[] = L"Policy";
    struct Case {
        MSG msg;
        NativeEvent expected;
    };
    // Accepted messages stand beside near misses: suspend beside resume, another settings area
    // beside the colours, and a settings change whose lParam is null and so must not be read as a
    // string.
    const Case cases[] = {
        {{nullptr, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, 0, {}}, NativeEvent::Resumed},
        {{nullptr, WM_POWERBROADCAST, PBT_APMSUSPEND, 0, 0, {}}, NativeEvent::Other},
        {{nullptr, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(colors), 0, {}},
         NativeEvent::ColorsChanged},
        {{nullptr, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(policy), 0, {}},
         NativeEvent::Other},
        {{nullptr, WM_SETTINGCHANGE, 0, 0, 0, {}}, NativeEvent::Other},
        {{nullptr, restore, 0, 0, 0, {}}, NativeEvent::RestoreRequested},
        {{nullptr, WM_CLOSE, 0, 0, 0, {}}, NativeEvent::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg.message);
        EXPECT_EQ(win::classify(&c.msg), c.expected);
    }
}

TEST(Resources, ManifestAsksForNoElevationAndDeclaresDpiAndWindows10) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << "no manifest resource in the program";
    HGLOBAL loaded = LoadResource(nullptr, resource);
    ASSERT_NE(loaded, nullptr);
    // Resource data has no terminating zero, so its length is passed explicitly. It belongs to the
    // loaded module and needs no freeing.
    const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                               SizeofResource(nullptr, resource));
    // Compared as plain text, so level='asInvoker' in single quotes would fail too.
    for (const char* part :
         {"level=\"asInvoker\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace vamu::host
