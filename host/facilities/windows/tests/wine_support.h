#pragma once
// Helpers of the Win32 facility tests. The test program runs under Wine on our machines and on
// Windows alike; it also plays the other processes a case needs (a first instance, a process in
// a job, an installer), chosen by a "--role=" first argument.

#include <windows.h>

#include <optional>
#include <string>

namespace vamu::host::wintest {

// Exit code of a process that called a function Wine does not implement; its output then holds
// "Wine lacks <module>.<function>".
inline constexpr DWORD kWineStubExit = 77;
// Bound of every wait on another process.
inline constexpr DWORD kProcessWaitMs = 20000;

// Makes a call into one of Wine's unimplemented functions end the process with kWineStubExit and
// a line naming the function, instead of waiting for a debugger.
void reportWineStubs();

// A role of this program: runs when the first argument is "--role=<name>"; its result is the
// process's exit code.
using RoleFunction = int (*)(int argc, char** argv);
struct Role {
    Role(const char* name, RoleFunction run);
};
// The exit code of the role the command line asks for, or nothing for the tests themselves.
std::optional<int> runRole(int argc, char** argv);

std::wstring ownPath();
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

// A copy of this program running as `role` with `arguments`; its output goes to a file.
class Child {
public:
    Child(const std::string& role, const std::string& arguments = {}, DWORD flags = 0,
          const std::wstring& program = ownPath());
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return id_; }
    // The exit code after waiting at most kProcessWaitMs; nothing when it still runs.
    std::optional<DWORD> wait();
    std::string output() const;

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    std::wstring outputPath_;
};

// A scratch folder of this test run, created on first use.
std::wstring scratchFolder();
std::string readFile(const std::wstring& path);
bool writeFile(const std::wstring& path, const std::string& text);
// Whether the process `id` ends within `ms` milliseconds (true also when it is gone already).
bool endsWithin(DWORD id, DWORD ms);

}  // namespace vamu::host::wintest
