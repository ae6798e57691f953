#include <shlobj.h>
#include <windows.h>

#include <string>

#include "host/facilities/installer.h"

namespace vamu::host {

namespace {

// Present and not a reparse point: a junction or link could lead anywhere.
bool plainEntry(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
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
    // The version holds ASCII digits and dots only, each copied as it is.
    const std::wstring folder = root + L"\\Vamunet Updates";
    const std::string name = installerFileName(version);
    const std::wstring path = folder + L"\\" + std::wstring(name.begin(), name.end());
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
