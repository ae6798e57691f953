#if defined(__linux__)

#include "host/facilities/linux/elevation_linux.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/temporary_folder.h"

namespace vamu::host {
namespace {

namespace fs = std::filesystem;

// env reads every leading argument with "=" as a variable: a program path holding one would be
// taken for a variable, and env would run the next argument, or nothing, instead.
TEST(PkexecArguments, APathThatEnvWouldMisreadIsRefused) {
    EXPECT_FALSE(pkexecArguments("/opt/a=b/Vamunet-Windows-Preview", false));
    EXPECT_FALSE(pkexecArguments("DISPLAY=:9", true));
    EXPECT_FALSE(pkexecArguments("relative/Vamunet-Windows-Preview", false));
    EXPECT_FALSE(pkexecArguments("", false));
}

// pkexec picks the package's polkit action by the program it runs, so the packaged host goes
// without env; the action keeps the display for it.
TEST(PkexecArguments, ThePackagedHostRunsUnderItsOwnAction) {
    ::setenv("DISPLAY", ":7", 1);
    using Arguments = std::vector<std::string>;
    EXPECT_EQ(pkexecArguments(kPackagedHost, true), (Arguments{kPackagedHost, "--startup"}));
    EXPECT_EQ(pkexecArguments(kPackagedHost, false), Arguments{kPackagedHost});
    const auto elsewhere = pkexecArguments("/opt/vamunet/Vamunet-Windows-Preview", false);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->front(), "/usr/bin/env");
}

TEST(PkexecArguments, EnvRunsExactlyTheProgramWithTheSwitch) {
    const vamu::testing::TemporaryFolder temporary("vamu-relaunch");
    const fs::path root = temporary.path();
    ASSERT_FALSE(root.empty());
    const fs::path program = root / "Vamu net" / "host";
    const fs::path log = root / "log";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\necho \"ran $# $1 $DISPLAY\" > '" << log.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    ::setenv("DISPLAY", ":7", 1);

    const auto arguments = pkexecArguments(program.string(), true);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->front(), "/usr/bin/env");
    // What pkexec would run, run here without it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : *arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ran 1 --startup :7\n");
}

}  // namespace
}  // namespace vamu::host

#endif
