// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "host/facilities/containment.h"
#include "host/facilities/installer.h"
#include "host/facilities/windows/tests/wine_support.h"

namespace vamu::host {
namespace {

using namespace wintest;

constexpr char kVersion[] = "0.1.21";
constexpr wchar_t kStopEvent[] = L"Local\\VamunetTestInstallerStop";
std::wstring programFiles() {
    wchar_t path[MAX_PATH];
    return SUCCEEDED(
               SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path))
               ? path
               : L"";
}
std::wstring updateFolder() {
    return programFiles() + L"\\Vamunet Updates";
}
std::wstring installerIn(const std::wstring& folder) {
    return folder + L"\\" + widen(installerFileName(kVersion));
}
std::wstring marker() {
    return updateFolder() + L"\\installer-ran.txt";
}

bool isReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Under Wine: a Unix symbolic link, which Wine shows as a reparse point, made by the system's
// ln (Wine starts Unix programs too). False elsewhere or when it fails.
bool makeUnixLink(const std::wstring& link, const std::wstring& target) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return false;
    }
    char* from = unixName(target.c_str());
    char* to = unixName(link.c_str());
    std::wstring command;
    if (from != nullptr && to != nullptr) {
        command = L"Z:\\bin\\ln -s \"" + widen(from) + L"\" \"" + widen(to) + L"\"";
    }
    HeapFree(GetProcessHeap(), 0, from);
    HeapFree(GetProcessHeap(), 0, to);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (command.empty() || !CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                           nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine's handle of a Unix process may signal before the program ran, so the link is watched
    // for instead.
    for (DWORD waited = 0; waited < kProcessWaitMs; waited += 20) {
        if (isReparsePoint(link)) {
            return true;
        }
        Sleep(20);
    }
    return false;
}

// This program started as the installer: it tells the test its process id, whether it is in a
// job and its current folder, then waits to be told to stop.
const Role installerRole("installer", [](int, char**) {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, kStopEvent);
    BOOL inJob = TRUE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::ostringstream report;
    report << GetCurrentProcessId() << "\n" << (inJob ? 1 : 0) << "\n" << narrow(folder);
    writeFile(marker(), report.str());
    WaitForSingleObject(stop, 2 * kProcessWaitMs);
    return 0;
});

// A host in its job that asks for the installer of the version given as first argument.
const Role upgraderRole("upgrader", [](int argc, char** argv) {
    if (argc < 1 || !containChildren()) {
        return 3;
    }
    return launchInstaller(argv[0]) ? 0 : 1;
});

class InstallerLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(programFiles().empty());
        clear();
        ASSERT_TRUE(CreateDirectoryW(updateFolder().c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(ownPath().c_str(), installerIn(updateFolder()).c_str(), FALSE));
    }
    void TearDown() override { clear(); }

    static void clear() {
        // A link is removed as itself, never what it leads to.
        if (isReparsePoint(updateFolder()) && !RemoveDirectoryW(updateFolder().c_str())) {
            DeleteFileW(updateFolder().c_str());
        }
        DeleteFileW(marker().c_str());
        DeleteFileW(installerIn(updateFolder()).c_str());
        RemoveDirectoryW(updateFolder().c_str());
    }

    static std::string waitForMarker() {
        for (DWORD waited = 0; waited < kProcessWaitMs; waited += 50) {
            const std::string text = readFile(marker());
            if (text.find('\n', text.find('\n') + 1) != std::string::npos) {
                return text;
            }
            Sleep(50);
        }
        return {};
    }
};

TEST_F(InstallerLaunch, StartsOutsideTheJobAndOutlivesTheHost) {
    Child host("upgrader", kVersion);
    ASSERT_TRUE(host.started());
    ASSERT_EQ(host.wait(), 0u) << host.output();
    std::istringstream report(waitForMarker());
    DWORD installer = 0;
    int inJob = -1;
    std::string folder;
    report >> installer >> inJob;
    std::getline(report >> std::ws, folder);
    ASSERT_NE(installer, 0u) << "the installer never ran";
    EXPECT_EQ(inJob, 0) << "the installer was started inside the host's job";
    EXPECT_EQ(widen(folder), programFiles());
    // The host has ended and its job with it; the installer runs on.
    EXPECT_FALSE(endsWithin(installer, 500));
    HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, kStopEvent);
    ASSERT_NE(stop, nullptr);
    SetEvent(stop);
    CloseHandle(stop);
    EXPECT_TRUE(endsWithin(installer, kProcessWaitMs));
}

TEST_F(InstallerLaunch, RefusesWhatIsNotTheNamedInstaller) {
    for (const char* version : {"", "0.1.21-x", "1a", "0123456789", "..\\..", "9.9"}) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(launchInstaller(version));
    }
    Sleep(200);
    EXPECT_TRUE(readFile(marker()).empty()) << "an installer was started";
}

TEST_F(InstallerLaunch, RefusesAnUpdateFolderThatIsALink) {
    const std::wstring target = scratchFolder() + L"\\updates-target";
    CreateDirectoryW(target.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(ownPath().c_str(), installerIn(target).c_str(), FALSE));
    DeleteFileW(installerIn(updateFolder()).c_str());
    ASSERT_TRUE(RemoveDirectoryW(updateFolder().c_str()));

    CreateSymbolicLinkW(
        updateFolder().c_str(), target.c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!isReparsePoint(updateFolder())) {
        RemoveDirectoryW(updateFolder().c_str());
        if (!makeUnixLink(updateFolder(), target)) {
            GTEST_SKIP() << "CreateSymbolicLinkW made no link (Wine's reports success and "
                            "makes nothing) and no Unix link could be made";
        }
        std::cout << "[ wine gap ] CreateSymbolicLinkW made no link; a Unix link stands in\n";
    }
    ASSERT_TRUE(isReparsePoint(updateFolder()));
    // The installer can be reached through the link, and still is not started.
    ASSERT_NE(GetFileAttributesW(installerIn(updateFolder()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(launchInstaller(kVersion));
    Sleep(200);
    EXPECT_TRUE(readFile(marker()).empty()) << "an installer was started through the link";
    DeleteFileW(installerIn(target).c_str());
}

}  // namespace
}  // namespace vamu::host
