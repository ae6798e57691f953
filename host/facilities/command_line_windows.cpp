#include <windows.h>
#include <shellapi.h>

#include "host/facilities/command_line.h"

namespace vamu::host {

namespace {
std::string toUtf8(const wchar_t* text) {
    const int wide = lstrlenW(text);
    if (wide == 0) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};  // invalid UTF-16
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wide, out.data(), size, nullptr,
                        nullptr);
    return out;
}
}  // namespace

std::vector<std::string> entryArguments(int, char**) {
    // The narrow argv of a Windows program is in the ANSI code page; the wide command line is
    // split by the shell's own rules instead.
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return {};
    }
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) {
        out.push_back(toUtf8(argv[i]));
    }
    LocalFree(argv);
    return out;
}

}  // namespace vamu::host
