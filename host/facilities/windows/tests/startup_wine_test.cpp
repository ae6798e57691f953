/*
 * Checks the logon entry by reading the registry back raw instead of relying on the setter's
 * result. The expected bytes are rebuilt from the executable's path, so quotes, switch and
 * terminating zero are compared exactly. One test calls the setter in this process; the other runs
 * a copy of the program from a folder with blanks, because the setter registers the executable
 * that calls it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "host/facilities/startup.h"
#include "host/facilities/windows/tests/wine_support.h"

namespace vamu::host {
namespace {

using namespace wintest;

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RunValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

// The raw value, or nothing when it does not exist.
std::optional<RunValue> runValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RunValue value;
    DWORD size = 0;
    // Asked without a buffer first to learn the size in bytes, then again to fetch the data into a
    // buffer of that size.
    LSTATUS status = RegQueryValueExW(key, L"Vamunet", nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        status = RegQueryValueExW(key, L"Vamunet", nullptr, &value.type, value.bytes.data(), &size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// The quoted executable, the switch and the terminating zero, as the registry holds them.
std::vector<BYTE> expectedBytes(const std::wstring& executable) {
    const std::wstring text = L"\"" + executable + L"\" --startup";
    const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
    // For C:\a.exe, 8 characters, the text has 8 + 12 = 20, so (20 + 1) * 2 = 42 bytes are
    // expected.
    return {begin, begin + (text.size() + 1) * sizeof(wchar_t)};
}

// A role, so that a copied executable can make the call in its own process and register its own
// path.
const Role setRole("start-at-logon", [](int, char**) {
    return setStartAtLogon(true, "not used on Windows") ? 0 : 1;
});

class StartAtLogon : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so no test leaves an entry that would start the test
    // program at the next logon.
    void TearDown() override { setStartAtLogon(false, {}); }
};

TEST_F(StartAtLogon, SetReadsBackExactlyAndDeleteRemovesIt) {
    ASSERT_TRUE(setStartAtLogon(true, "not used on Windows"));
    const auto value = runValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value->bytes, expectedBytes(ownPath()));

    EXPECT_TRUE(setStartAtLogon(false, {}));
    EXPECT_FALSE(runValue());
    // A value that does not exist counts as deleted.
    EXPECT_TRUE(setStartAtLogon(false, {}));
}

TEST_F(StartAtLogon, FolderWithBlanksIsQuoted) {
    const std::wstring folder = scratchFolder() + L"\\with blanks";
    CreateDirectoryW(folder.c_str(), nullptr);
    // The file name has a blank as well, so the quotes must enclose the whole path and not just
    // the folder.
    const std::wstring copy = folder + L"\\vamu host.exe";
    ASSERT_TRUE(CopyFileW(ownPath().c_str(), copy.c_str(), FALSE));
    Child child("start-at-logon", {}, 0, copy);
    ASSERT_TRUE(child.started());
    // Waiting comes before reading the value, which the child writes, and before deleting the
    // copy, which Windows refuses while it runs.
    EXPECT_EQ(child.wait(), 0u) << child.output();
    const auto value = runValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->bytes, expectedBytes(copy));
    DeleteFileW(copy.c_str());
}

}  // namespace
}  // namespace vamu::host
