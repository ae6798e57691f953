#include <shlobj.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "host/facilities/installer.h"

namespace vamu::host {

namespace {

// Present and not a reparse point: a junction or link could lead anywhere.
bool plainEntry(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The folder name and the installer's name (a version of digits and dots) are plain ASCII, each
// character copied as it is.
std::wstring widen(std::string_view ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

bool launchInstaller(const std::string& version) {
    if (!isInstallerVersion(version)) {
        return false;
    }
    wchar_t programFiles[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT,
                                programFiles))) {
        return false;
    }
    const std::wstring root(programFiles);
    const std::string name = installerFileName(version);
    const std::wstring folder = root + L"\\" + widen(kUpdateFolderName);
    const std::wstring path = folder + L"\\" + widen(name);
    if (!plainEntry(folder) || !plainEntry(path)) {
        return false;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Outside the host's job, which would otherwise end the installer together with the host.
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_BREAKAWAY_FROM_JOB,
                        nullptr, root.c_str(), &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace vamu::host
