/*
 * Lets one test executable play several processes and collects what they print. A Child starts the
 * program again with a role argument and sends its output to a file in the scratch folder. In that
 * new process runRole looks up the function that a static Role object registered before main, and
 * its result becomes the exit code. The parent reads the code with wait() and the text with
 * output(). reportWineStubs has to run before the role does, so that a function Wine lacks ends
 * the process with a code the parent can recognise.
 */
#include "host/facilities/windows/tests/wine_support.h"

#include <cstdio>
#include <map>
#include <string_view>

namespace vamu::host::wintest {

namespace {

// Wine raises this for a function it declares but does not implement.
constexpr DWORD kWineStubException = 0x80000100;

// A vectored handler sees exceptions before any frame's own handler does, so everything but Wine's
// stub exception is passed on. The parameter count is checked because two entries are read below.
LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != kWineStubException || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto* module = reinterpret_cast<const char*>(record->ExceptionInformation[0]);
    const ULONG_PTR function = record->ExceptionInformation[1];
    // The function is named by text, or by ordinal when its value is below 64 Ki.
    if (function >> 16) {
        std::printf("Wine lacks %s.%s\n", module, reinterpret_cast<const char*>(function));
    } else {
        // A value of 42 has no bits above the low 16 and prints as "#42".
        std::printf("Wine lacks %s.#%u\n", module, static_cast<unsigned>(function));
    }
    // TerminateProcess does not flush the C library's buffers, so without this the line would be
    // missing from the output file.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), kWineStubExit);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A local static is built on first use, so Role objects in other source files can register
// whatever the order of static initialisation.
std::map<std::string, RoleFunction>& roles() {
    static std::map<std::string, RoleFunction> all;
    return all;
}

}  // namespace

void reportWineStubs() {
    AddVectoredExceptionHandler(1, onException);
}

Role::Role(const char* name, RoleFunction run) {
    roles()[name] = run;
}

std::optional<int> runRole(int argc, char** argv) {
    constexpr std::string_view prefix = "--role=";
    constexpr std::wstring_view installerSuffix = L"-Setup.exe";
    std::string name;
    // How many leading arguments are kept from the role: the program name, and the switch if there
    // is one. For "test.exe --role=a x" the role gets argc 1 and argv[0] "x".
    int skipped = 1;
    if (argc >= 2 && std::string_view(argv[1]).substr(0, prefix.size()) == prefix) {
        name = argv[1] + prefix.size();
        skipped = 2;
    } else if (const std::wstring self = ownPath();
               self.size() > installerSuffix.size() &&
               self.compare(self.size() - installerSuffix.size(), installerSuffix.size(),
                            installerSuffix) == 0) {
        // A copy placed as the update installer, which is started without arguments.
        name = "installer";
    } else {
        return std::nullopt;
    }
    const auto found = roles().find(name);
    if (found == roles().end()) {
        std::printf("no role %s\n", name.c_str());
        // An unknown role must not return nothing, because main would then run the whole test
        // suite inside the child.
        return 100;
    }
    const int code = found->second(argc - skipped, argv + skipped);
    std::fflush(stdout);
    return code;
}

std::wstring ownPath() {
    std::wstring path(32768, L'\0');
    // The call returns the length without the terminating zero, so the resize cuts the buffer to
    // the path; a failure returns 0 and leaves it empty.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring widen(const std::string& text) {
    // The first call measures and the second fills. With the length passed explicitly no
    // terminating zero is counted, and empty text gives 0 and an empty result.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    // Measured and then filled, as in widen. The last two arguments must be null for UTF-8.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring scratchFolder() {
    // Made once per process. The process id in the name keeps parallel runs apart, and a child
    // that calls this gets a folder of its own.
    static const std::wstring folder = [] {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        std::wstring path =
            std::wstring(temp) + L"vamu-win32-tests-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }();
    return folder;
}

std::string readFile(const std::wstring& path) {
    // Sharing for writing lets a child's output be read while the child still has the file open. A
    // file that cannot be opened reads as empty text.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        text.append(buffer, n);
    }
    CloseHandle(file);
    return text;
}

bool writeFile(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD n = 0;
    const bool done = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
                      n == text.size();
    CloseHandle(file);
    return done;
}

bool endsWithin(DWORD id, DWORD ms) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    // A process that cannot be opened counts as ended.
    if (process == nullptr) {
        return true;
    }
    const bool ended = WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

Child::Child(const std::string& role, const std::string& arguments, DWORD flags,
             const std::wstring& program) {
    static int counter = 0;
    outputPath_ = scratchFolder() + L"\\child-" + std::to_wstring(++counter) + L".txt";
    // The handle must be inheritable, and CreateProcessW must be told to inherit; without both the
    // child could not write to it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        return;
    }
    // The program path is quoted because it may contain spaces. The arguments are appended as they
    // are, so "x y" reaches the role as two arguments.
    std::wstring command = L"\"" + program + L"\" --role=" + widen(role);
    if (!arguments.empty()) {
        command += L" " + widen(arguments);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION info{};
    // The command line is passed as a writable buffer because CreateProcessW may change it in
    // place.
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        id_ = info.dwProcessId;
    }
    CloseHandle(output);
}

Child::~Child() {
    if (process_ != nullptr) {
        // A child that still runs is ended here, so a failed test leaves no process behind.
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 1);
        }
        CloseHandle(process_);
    }
}

std::optional<DWORD> Child::wait() {
    // A timeout gives nothing and leaves the child running; the destructor ends it. The exit code
    // is read only after the process has ended, since before that it would be the "still active"
    // value.
    if (process_ == nullptr || WaitForSingleObject(process_, kProcessWaitMs) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::string Child::output() const {
    return readFile(outputPath_);
}

}  // namespace vamu::host::wintest
