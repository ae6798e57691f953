// The single-instance socket against other local users: a runtime folder that is not what it
// should be, a link planted where the socket goes, and an abstract name taken by a stranger.

#include "host/facilities/linux/instance_linux.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/facilities/linux/tests/other_user.h"
#include "testing/temporary_folder.h"

namespace vamu::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// chown and setresuid take bare numbers, so neither uid needs a passwd entry.
constexpr uid_t kUser = 47411;
constexpr uid_t kStranger = 47412;

// A folder owned by `owner` with exactly `mode`; false when it could not be given to `owner`.
bool makeFolder(const fs::path& folder, uid_t owner, fs::perms mode) {
    // The directory is created under the umask, so its mode is set explicitly afterwards;
    // otherwise a umask of 022 would leave 0755.
    fs::create_directory(folder);
    const bool owned = ::chown(folder.c_str(), owner, owner) == 0;
    fs::permissions(folder, mode);
    return owned;
}

// The address of `name` in the abstract namespace, in `a`; its length.
socklen_t abstractAddress(const std::string& name, sockaddr_un& a) {
    // `a` must arrive zeroed: the zero byte at sun_path[0] is what marks an abstract name, and it
    // is not written here. There is no terminator either, so the length alone ends the name: 17
    // characters give 2 + 1 + 17 = 20.
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Each test gets a fresh base folder and a runtime folder path inside it. The tests chown files
// and change uid, so they run as root and are skipped otherwise.
class InstanceSocket : public ::testing::Test {
protected:
    void SetUp() override {
        VAMU_REQUIRE_OTHER_USERS();
        base_ = temporary_.path();
        ASSERT_FALSE(base_.empty());
        // 0755, so that other uids can pass through the base to the folder beneath it.
        fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        // Only the path is settled here, as in base/47411. Creating the folder is left to each
        // test, since a missing one is a case too.
        folder_ = base_ / std::to_string(kUser);
    }
    vamu::testing::TemporaryFolder temporary_{"vamu-instance"};
    void makeRuntimeFolder(uid_t owner = kUser, fs::perms mode = fs::perms::owner_all) const {
        ASSERT_TRUE(makeFolder(folder_, owner, mode));
    }
    InstanceEndpoint endpoint() const { return instanceEndpoint(user_, folder_.string()); }
    // An abstract endpoint of this test alone, as without a runtime folder.
    InstanceEndpoint abstractEndpoint() const {
        // Abstract names are shared by the whole network namespace, so the pid keeps parallel runs
        // apart.
        return {user_, "", "vamunet-test-" + std::to_string(::getpid())};
    }
    static void pump(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        // processEvents returns as soon as nothing is pending, so it is called again until the
        // span has passed.
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    LogonIdentity user_{kUser, kUser, {}, {}};
    fs::path base_;
    fs::path folder_;
};

TEST_F(InstanceSocket, TheElevatedCopyTakesTheRuntimeFolderFromTheUserNotTheEnvironment) {
    ::setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    // The variable set above is a decoy: uid 47411 is not the uid of this process, so the answer
    // must be /run/user/47411.
    EXPECT_EQ(runtimeFolderFor(user_), "/run/user/" + std::to_string(kUser));
    // The user's own copy (here root's) keeps its own.
    EXPECT_EQ(runtimeFolderFor(LogonIdentity{0, 0, {}, {}}), base_.string());
}

TEST_F(InstanceSocket, OnlyAPrivateFolderOfTheUserIsUsed) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas below capture nothing and get the folder as their
        // argument.
        void (*prepare)(const fs::path& folder);
        bool inFolder;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, false},
        {"the user's, private",
         [](const fs::path& f) { EXPECT_TRUE(makeFolder(f, kUser, fs::perms::owner_all)); }, true},
        {"another user's",
         [](const fs::path& f) { EXPECT_TRUE(makeFolder(f, kStranger, fs::perms::owner_all)); },
         false},
        {"open to the group",
         [](const fs::path& f) {
             // 0710: a single group bit beyond the owner's is enough for refusal.
             EXPECT_TRUE(makeFolder(f, kUser, fs::perms::owner_all | fs::perms::group_exec));
         },
         false},
        {"a link to the user's private folder",
         [](const fs::path& f) {
             // The target would pass every check by itself, so a refusal here shows that the link
             // is noticed.
             const fs::path real = f.parent_path() / "real";
             EXPECT_TRUE(makeFolder(real, kUser, fs::perms::owner_all));
             fs::create_symlink(real, f);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link but not what it points to, so "real" needs its own removal.
        fs::remove_all(folder_);
        fs::remove_all(base_ / "real");
        c.prepare(folder_);
        // Asked for only after prepare, because the answer depends on what is on disk at that
        // moment.
        const InstanceEndpoint e = endpoint();
        if (c.inFolder) {
            EXPECT_EQ(e.folder, folder_.string());
            EXPECT_EQ(e.name, "vamunet-instance");
        } else {
            EXPECT_EQ(e.folder, "");
            // Outside a private folder the name must tell users apart by itself, hence the uid:
            // vamunet-instance-47411.
            EXPECT_EQ(e.name, "vamunet-instance-" + std::to_string(kUser));
        }
    }
}

TEST_F(InstanceSocket, ALinkWhereTheSocketGoesLeavesItsTargetAloneAndTheSocketIsTheUsers) {
    makeRuntimeFolder();
    const fs::path roots = base_ / "roots-file";
    // The temporary stream closes at the end of this statement, so the text is on file before
    // anything else happens.
    std::ofstream(roots) << "root's own";
    fs::permissions(roots, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path socket = folder_ / "vamunet-instance";
    fs::create_symlink(roots, socket);
    ::lchown(socket.c_str(), kUser, kUser);

    // Held to the end of the test, so that the last check finds a running instance.
    auto claim = claimInstanceAt(endpoint());
    ASSERT_TRUE(claim);
    // Owner, mode and content together show that no chown, chmod or write went through the link.
    struct stat st {};
    ASSERT_EQ(::stat(roots.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::ifstream in(roots);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root's own");
    // lstat does not follow links, so this proves that the path itself is now a socket and no
    // longer a link.
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kUser);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The user's own later start meets it.
    EXPECT_TRUE(instanceRunningAt(endpoint()));
}

// A stranger who took the abstract name first: a later start neither hands them its request nor
// gives up.
TEST_F(InstanceSocket, ANameSquattedByAStrangerIsIgnored) {
    const InstanceEndpoint e = abstractEndpoint();
    // `ready` reports that the name is taken; `verdict` carries back everything the stranger
    // heard.
    int ready[2];
    int verdict[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(verdict), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        // The uid must change before listen, because the kernel records the credentials a
        // connecting peer sees at that point. The child leaves through _exit on every path, so it
        // never runs the rest of the test program.
        if (!testing::becomeUser(kStranger)) {
            ::_exit(1);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        const socklen_t length = abstractAddress(e.name, a);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), length) != 0 || ::listen(fd, 8) != 0) {
            ::_exit(1);
        }
        ::write(ready[1], "r", 1);
        // Collects whatever reaches it within a few seconds.
        std::string heard;
        pollfd p{fd, POLLIN, 0};
        // Ends after a full second without a new connection. Each client is read until it closes
        // or stays silent for half a second.
        while (::poll(&p, 1, 1000) == 1) {
            const int client = ::accept(fd, nullptr, nullptr);
            char buffer[64];
            ssize_t n;
            pollfd q{client, POLLIN, 0};
            while (::poll(&q, 1, 500) == 1 && (n = ::read(client, buffer, sizeof buffer)) > 0) {
                heard.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(client);
        }
        ::write(verdict[1], heard.data(), heard.size());
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(verdict[1]);
    char byte;
    // Blocks until the stranger is listening. With the parent's write ends closed, a child that
    // failed gives end of file here instead of a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    EXPECT_FALSE(instanceRunningAt(e));
    EXPECT_TRUE(claimInstanceAt(e)) << "the start gave up to a stranger";
    std::string heard;
    char buffer[64];
    ssize_t n;
    // Reads to end of file, which comes when the child exits.
    while ((n = ::read(verdict[0], buffer, sizeof buffer)) > 0) {
        heard.append(buffer, static_cast<std::size_t>(n));
    }
    ::waitpid(squatter, nullptr, 0);
    EXPECT_EQ(heard, "") << "the stranger got a request";
    ::close(ready[0]);
    ::close(verdict[0]);
}

TEST_F(InstanceSocket, OnlyTheUserAndRootAreHeard) {
    const InstanceEndpoint e = abstractEndpoint();
    auto claim = claimInstanceAt(e);
    ASSERT_TRUE(claim);
    int restored = 0;
    claim->onRestoreRequested([&restored] { ++restored; });

    // Plays a client under `uid` and answers its exit code: 1 when it could not change user, 2
    // when it could not connect, -1 for a signal or a timeout. A 0 means only that it connected
    // and its read ended, not that it was heard; `restored` tells that.
    const auto askAs = [&](uid_t uid) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!testing::becomeUser(uid)) {
                ::_exit(1);
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            const socklen_t length = abstractAddress(e.name, a);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), length) != 0) {
                ::_exit(2);
            }
            ::write(fd, "restore\n", 8);
            char byte;
            ::read(fd, &byte, 1);
            ::_exit(0);
        }
        // The claim lives on this thread, so events are pumped between non-blocking waits; a
        // blocking waitpid would starve it while the client waits for an answer. 400 rounds of 5
        // ms give about two seconds.
        for (int i = 0; i < 400; ++i) {
            pump(5ms);
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    };
    // Even the stranger gets 0: an abstract socket has no file permissions, so connecting succeeds
    // and the refusal has to come afterwards.
    EXPECT_EQ(askAs(kStranger), 0);
    // Leaves time for a late callback, so that a count of zero means something.
    pump(50ms);
    EXPECT_EQ(restored, 0) << "a stranger restored the window";
    EXPECT_EQ(askAs(kUser), 0);
    pump(50ms);
    EXPECT_EQ(restored, 1);
}

}  // namespace
}  // namespace vamu::host
