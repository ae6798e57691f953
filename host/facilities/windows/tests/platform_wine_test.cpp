// The app library's platform module on Windows (app/core/platform), run with the host's Win32
// code since it is Win32 code too.

// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

#include "app/core/platform/platform.h"

namespace vamu::platform {
namespace {

constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Holds the theme key open for the length of a test, so that set() and the test bodies change the
// value through the same handle.
class AppsTheme : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates the key when it is missing and opens it otherwise, so the test does not depend
        // on a theme having been chosen before.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // Deleted before the handle is closed, since the deletion goes through it. The result is
        // ignored because a test may have removed the value already.
        RegDeleteValueW(key_, L"AppsUseLightTheme");
        RegCloseKey(key_);
    }
    void set(DWORD light) {
        ASSERT_EQ(RegSetValueExW(key_, L"AppsUseLightTheme", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&light), sizeof light),
                  ERROR_SUCCESS);
    }
    HKEY key_ = nullptr;
};

TEST_F(AppsTheme, FollowsAppsUseLightTheme) {
    set(0);
    // The registry value says light while the function answers dark, so the sense flips: 0 gives
    // true, 1 gives false.
    EXPECT_EQ(appsUseDarkTheme(), true);
    set(1);
    EXPECT_EQ(appsUseDarkTheme(), false);
    RegDeleteValueW(key_, L"AppsUseLightTheme");
    EXPECT_EQ(appsUseDarkTheme(), std::nullopt) << "missing: the palette decides";
    // The text "0" would pass for dark if it were parsed, so the empty answer shows that the
    // value's type is looked at.
    const wchar_t text[] = L"0";
    RegSetValueExW(key_, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof text);
    EXPECT_EQ(appsUseDarkTheme(), std::nullopt) << "not a DWORD: unreadable";
}

TEST(Platform, ToolsNamesAndCodes) {
    wchar_t root[MAX_PATH];
    // On success the length leaves out the terminating zero: C:\Windows gives 10, and the loop
    // copies just those characters. 0 means the variable could not be read.
    const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::string expected;
    for (DWORD i = 0; i < n; ++i) {
        expected += static_cast<char>(root[i]);  // ASCII here
    }
    EXPECT_EQ(curlProgram(), expected + "\\System32\\curl.exe");
    EXPECT_STREQ(executableSuffix(), ".exe");
    EXPECT_STREQ(nullDevice(), "NUL");
    // Winsock reports its own WSA codes, which differ from the C runtime's errno constants of
    // similar name, so the table must hold the former.
    const SocketErrorCodes codes = socketErrorCodes();
    EXPECT_EQ(codes.networkDown, WSAENETDOWN);
    EXPECT_EQ(codes.networkUnreachable, WSAENETUNREACH);
    EXPECT_EQ(codes.notConnected, WSAENOTCONN);
    EXPECT_EQ(codes.hostUnreachable, WSAEHOSTUNREACH);
}

}  // namespace
}  // namespace vamu::platform
