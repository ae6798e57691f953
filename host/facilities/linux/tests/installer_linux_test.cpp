/*
 * Launches real shell scripts as installers through launchInstallerFrom and judges the result by
 * what they write. Each script appends its tag, argument count and working directory to a log
 * outside the update folder, and the tests poll for that output because the installer is a
 * separate process. Refusals are checked by the return value, and then by a good launch at the end
 * whose line must be the only one in the log. The last test launches from a forked process that
 * exits, to show that the installer lives on.
 */
#if defined(__linux__)

#include "host/facilities/linux/installer_linux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/facilities/containment.h"
#include "host/facilities/installer.h"
#include "testing/temporary_folder.h"

namespace vamu::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Mode 0755, where only the owner may write. It is the accepted state for scripts and folders, and
// the refusal cases add or remove bits from it.
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;

class InstallerLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temporary_.path();
        ASSERT_FALSE(root_.empty());
        // The space in the name makes every launch cope with a path that needs quoting.
        folder_ = root_ / "Vamunet Updates";
        fs::create_directory(folder_);
        log_ = root_ / "log";
    }
    vamu::testing::TemporaryFolder temporary_{"vamu-installer"};

    // An installer that notes in the log that it ran, under what name, with which arguments and
    // in which folder.
    fs::path writeInstaller(const fs::path& where, const std::string& tag) {
        // Appending keeps one line for each run, so an unwanted launch shows up beside the
        // expected one. The single quotes let the log path contain spaces.
        std::ofstream(where) << "#!/bin/sh\necho \"" << tag << " $# $(pwd)\" >> '" << log_.string()
                             << "'\n";
        // Replaces the whole mode, so rewriting a script also undoes the mode an earlier case gave
        // it.
        fs::permissions(where, kExecutable);
        return where;
    }
    fs::path installerPath(const std::string& version) const {
        return folder_ / installerFileName(version);
    }
    // A log that does not exist yet reads as empty, which is how the waits tell that nothing has
    // run.
    std::string read(const fs::path& path) const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Checks the condition before the time limit and gives up after 20 seconds; the steady clock
    // is not moved by changes to the system time.
    static bool waitFor(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    fs::path root_;
    fs::path folder_;
    fs::path log_;
};

TEST_F(InstallerLaunchTest, StartsTheInstallerOfThatVersionWithoutArguments) {
    writeInstaller(installerPath("0.1.21"), "installer");
    // "0.1.2" is a prefix of "0.1.21", so a loose match on the name could start the wrong script.
    writeInstaller(installerPath("0.1.2"), "other version");
    ASSERT_TRUE(launchInstallerFrom(folder_.string(), "0.1.21"));
    ASSERT_TRUE(waitFor([&] { return !read(log_).empty(); }));
    // Run from the folder above the update folder, as Program Files is on Windows.
    EXPECT_EQ(read(log_), "installer 0 " + root_.string() + "\n");
}

TEST_F(InstallerLaunchTest, RefusesMalformedVersionsAndOddPlaces) {
    // Every refused installer would leave its tag in the log.
    for (const char* version : {"0.1-2", "0.1a", "", "1234567890"}) {
        fs::create_directories(installerPath(version).parent_path());
        // A runnable script sits under the very name each version yields, so a missing file cannot
        // be the reason for the refusal.
        writeInstaller(installerPath(version), std::string("bad version ") + version);
        EXPECT_FALSE(launchInstallerFrom(folder_.string(), version)) << version;
    }
    EXPECT_FALSE(launchInstallerFrom((root_ / "missing").string(), "0.1.21"));
    EXPECT_FALSE(launchInstallerFrom(folder_.string(), "0.1.21"));  // no installer yet

    const fs::path real = root_ / "real";
    fs::create_directory(real);
    // The installer itself is fine here; only the link in the folder's path is wrong.
    writeInstaller(real / installerFileName("0.1.21"), "through a folder link");
    fs::create_directory_symlink(real, root_ / "linked");
    EXPECT_FALSE(launchInstallerFrom((root_ / "linked").string(), "0.1.21"));

    writeInstaller(root_ / "elsewhere", "through a file link");
    fs::create_symlink(root_ / "elsewhere", installerPath("0.1.21"));
    EXPECT_FALSE(launchInstallerFrom(folder_.string(), "0.1.21"));
    // Removes the link and not its target, which frees the name for the directory below.
    fs::remove(installerPath("0.1.21"));

    // Directories usually carry execute bits, so a check of those alone would let this one
    // through.
    fs::create_directory(installerPath("0.1.21"));
    EXPECT_FALSE(launchInstallerFrom(folder_.string(), "0.1.21"));
    fs::remove(installerPath("0.1.21"));

    // Each row spoils one thing and keeps the rest acceptable. In the last row the file is
    // protected, but write access to its folder is enough to put another file in its place.
    struct Mode {
        const char* tag;
        fs::perms installer;
        fs::perms folder;
    };
    const fs::perms plainFolder = kExecutable;
    const Mode modes[] = {
        {"not executable", fs::perms::owner_read | fs::perms::owner_write, plainFolder},
        {"others may change it", kExecutable | fs::perms::others_write, plainFolder},
        {"the group may change it", kExecutable | fs::perms::group_write, plainFolder},
        {"others may swap it", kExecutable, plainFolder | fs::perms::others_write},
    };
    for (const Mode& mode : modes) {
        writeInstaller(installerPath("0.1.21"), mode.tag);
        // Has to follow writeInstaller, which sets the mode back to 0755.
        fs::permissions(installerPath("0.1.21"), mode.installer);
        fs::permissions(folder_, mode.folder);
        EXPECT_FALSE(launchInstallerFrom(folder_.string(), "0.1.21")) << mode.tag;
    }
    // Undoes the last row's mode, or the good launch below would be refused as well.
    fs::permissions(folder_, plainFolder);

    // The last launch is a good one; once it has run, any earlier one would have too.
    writeInstaller(installerPath("0.1.21"), "good");
    ASSERT_TRUE(launchInstallerFrom(folder_.string(), "0.1.21"));
    ASSERT_TRUE(waitFor([&] { return !read(log_).empty(); }));
    EXPECT_EQ(read(log_), "good 0 " + root_.string() + "\n");
}

// Another user who may rename any folder above the update folder could put a folder of their
// own, with their own installer, in its place; every such case is refused.
TEST_F(InstallerLaunchTest, RefusesAFolderBelowOneAnotherUserControls) {
    // Only root can give a folder to another user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "other users' folders are made as root";
    }
    constexpr uid_t kOther = 47421;
    // Two levels above the update folder, so that both its parent and its grandparent can be
    // spoilt.
    const fs::path middle = root_ / "middle";
    const fs::path folder = middle / "Vamunet Updates";
    fs::create_directories(folder);
    // Modes are set explicitly so that the umask plays no part and each case starts from an
    // accepted state.
    fs::permissions(root_, kExecutable);
    fs::permissions(middle, kExecutable);
    fs::permissions(folder, kExecutable);
    writeInstaller(folder / installerFileName("0.1.21"), "below a folder of another user's");
    struct Case {
        const char* what;
        fs::path spoilt;
        uid_t owner;
        fs::perms mode;
    };
    // The first two rows change the owner and keep mode 0755, under which the owner may write; the
    // other two keep root as owner and widen the mode.
    const Case cases[] = {
        {"parent of another user's", middle, kOther, kExecutable},
        {"grandparent of another user's", root_, kOther, kExecutable},
        {"parent the group may write", middle, 0, kExecutable | fs::perms::group_write},
        {"grandparent others may write", root_, 0, kExecutable | fs::perms::others_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chown(c.spoilt.c_str(), c.owner, 0), 0);
        fs::permissions(c.spoilt, c.mode);
        EXPECT_FALSE(launchInstallerFrom(folder.string(), "0.1.21"));
        // Without this reset, a later case could be refused because of an earlier one, whatever
        // its own spoilt folder did.
        ASSERT_EQ(::chown(c.spoilt.c_str(), 0, 0), 0);
        fs::permissions(c.spoilt, kExecutable);
    }
    // Others may add to a sticky folder but not move what is root's: allowed, as /tmp is.
    fs::permissions(root_, kExecutable | fs::perms::others_write | fs::perms::sticky_bit);
    ASSERT_TRUE(launchInstallerFrom(folder.string(), "0.1.21"));
    ASSERT_TRUE(waitFor([&] { return !read(log_).empty(); }));
    // Every case uses the same script, so a refused launch that ran anyway would add a second
    // line.
    EXPECT_EQ(read(log_), "below a folder of another user's 0 " + middle.string() + "\n");
}

TEST_F(InstallerLaunchTest, InstallerOutlivesTheHostInASessionOfItsOwn) {
    const fs::path started = root_ / "started";
    const fs::path release = root_ / "release";
    const fs::path finished = root_ / "finished";
    // The pid is written under a temporary name and then moved, so "started" never appears
    // half-written and the conversion to a number below finds a whole pid. The loop then keeps the
    // script alive until the test creates "release".
    std::ofstream(installerPath("0.1.21"))
        << "#!/bin/sh\n"
        << "echo $$ > '" << started.string() << ".tmp' && mv '" << started.string() << ".tmp' '"
        << started.string() << "'\n"
        << "while [ ! -e '" << release.string() << "' ]; do sleep 0.01; done\n"
        << "touch '" << finished.string() << "'\n";
    fs::permissions(installerPath("0.1.21"), kExecutable);

    // A host of its own, contained as the real host is, that starts the installer and ends.
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        // Containment comes first, so that the installer is started by a process already under it.
        const bool contained = containChildren();
        const bool launched = launchInstallerFrom(folder_.string(), "0.1.21");
        ::_exit(contained && launched ? 0 : 1);
    }
    int status = 0;
    // Once this returns the host has ended, so the checks below see the installer without it.
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(waitFor([&] { return fs::exists(started); }));
    const pid_t installer = std::stoi(read(started));
    // Signal 0 delivers nothing and only tests whether the process exists.
    EXPECT_EQ(::kill(installer, 0), 0) << "the installer ended with the host";
    // A session id equal to the pid means that the installer leads its own session.
    EXPECT_EQ(::getsid(installer), installer);
    EXPECT_NE(::getsid(installer), ::getsid(0));

    std::ofstream(release) << "";
    // Reaching the last command shows that the installer could still do its work after the host
    // had gone.
    EXPECT_TRUE(waitFor([&] { return fs::exists(finished); }));
}

}  // namespace
}  // namespace vamu::host

#endif
