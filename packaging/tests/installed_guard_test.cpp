// The kill switch of an installed package. package_test.sh installs the .deb into a throwaway
// root and runs this program with VAMU_INSTALLED_ROOT set to it: the guard is built as the
// installed host builds it (the host's installed path, the group the maintainer scripts made),
// raised in a network namespace, and the installed helpers, curl and ping are tried through it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/facilities/linux/nft_guard_linux.h"
#include "host/facilities/linux/tests/netns.h"
#include "host/facilities/linux/tests/peer_servers.h"

namespace vamu::host {
namespace {

using testing::inside;
using testing::Netns;
using testing::PeerServers;

constexpr char kPeer[] = "10.77.0.2";
constexpr std::uint16_t kAwgPeerPort = 51820;
// A user that is neither root nor in the helper group.
constexpr uid_t kStranger = 47331;

// The group as the installed system knows it, read from the throwaway root's own database.
std::optional<gid_t> installedGroup(const std::string& root) {
    std::FILE* f = std::fopen((root + "/etc/group").c_str(), "re");
    if (!f) {
        return std::nullopt;
    }
    std::optional<gid_t> gid;
    while (const group* g = ::fgetgrent(f)) {
        if (std::string(g->gr_name) == kHelperGroupName) {
            gid = g->gr_gid;
        }
    }
    std::fclose(f);
    return gid;
}

// A child that enters the namespace and holds the guard until the pipe to it closes.
class HeldGuard {
public:
    HeldGuard(const Netns& ns, NftGuardSettings settings) {
        int ready[2];
        int hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            ns.enter();
            auto guard = makeNftGuard(std::move(settings));
            const char up = guard->raise() ? 1 : 0;
            [[maybe_unused]] ssize_t n = ::write(ready[1], &up, 1);
            char ignored;
            n = ::read(hold[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char up = 0;
        up_ = ::read(ready[0], &up, 1) == 1 && up == 1;
        ::close(ready[0]);
    }
    ~HeldGuard() {
        ::close(hold_);
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool up() const { return up_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool up_ = false;
};

class InstalledGuard : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* root = std::getenv("VAMU_INSTALLED_ROOT")) {
            root_ = root;
        }
        if (root_.empty()) {
            GTEST_SKIP() << "run by package_test.sh against an installed package";
        }
        VAMU_REQUIRE_NETNS();
        folder_ = root_ + "/usr/lib/vamunet/";
        inner_ = std::make_unique<Netns>("installed");
        outer_ = std::make_unique<Netns>("installed-peer");
        testing::linkPeers({*inner_, "eth0", {"10.77.0.1/24"}}, {*outer_, "eth0p", {"10.77.0.2/24"}});
        servers_ = std::make_unique<PeerServers>(*outer_);
    }

    NftGuardSettings installedSettings() const {
        NftGuardSettings s;
        s.programs = guardPrograms(folder_ + "Vamunet-Windows-Preview", '/', "", "");
        s.helperGroup = installedGroup(root_);
        return s;
    }

    // Refused packets are dropped, so a refusal shows as a time-out: attempts that should pass
    // get time to spare on a loaded machine, those that should not a short wait.
    bool curl(const std::string& program, int seconds) const {
        return inner_
                   ->exec({program, "-s", "-o", "/dev/null", "--max-time", std::to_string(seconds),
                           "http://10.77.0.2:8080/"})
                   .code == 0;
    }
    bool ping(int seconds) const {
        return inner_->exec({"ping", "-c", "1", "-n", "-W", std::to_string(seconds), kPeer}).code ==
               0;
    }

    // Starts vamu-awg in the guarded namespace with its peer at kPeer; true when its first
    // handshake reaches the peer within `seconds`.
    bool awgReachesPeer(const std::string& program, int seconds) const {
        const int listener = inside(*outer_, [] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(kAwgPeerPort);
            ::inet_pton(AF_INET, kPeer, &a.sin_addr);
            return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 ? fd : -1;
        });
        EXPECT_GE(listener, 0);
        // The peer's key is the curve's base point: valid, and nobody's secret.
        const std::string settings = "private_key=" + std::string(64, '7') + "\\npublic_key=09" +
                                     std::string(62, '0') +
                                     "\\nendpoint=10.77.0.2:" + std::to_string(kAwgPeerPort) +
                                     "\\npersistent_keepalive_interval=1\\nallowed_ip=0.0.0.0/0\\n";
        const std::string document = R"({"Addresses":["10.0.0.2"],"MTU":1280,"Port":41080,)"
                                     R"("Password":")" +
                                     std::string(32, 'p') + R"(","Settings":")" + settings +
                                     R"("})";
        int input[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            inner_->enter();
            ::dup2(input[0], STDIN_FILENO);
            ::execl(program.c_str(), "vamu-awg", nullptr);
            ::_exit(127);
        }
        ::close(input[0]);
        EXPECT_EQ(::write(input[1], document.data(), document.size()),
                  static_cast<ssize_t>(document.size()));
        ::close(input[1]);
        pollfd p{listener, POLLIN, 0};
        const bool reached = ::poll(&p, 1, seconds * 1000) == 1;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(listener);
        return reached;
    }

    // Whether a user outside the helper group may start the helper at all.
    bool strangerRunsHelper() const {
        const std::string program = folder_ + "vamu-awg";
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kStranger, kStranger, kStranger) ||
                ::setresuid(kStranger, kStranger, kStranger)) {
                ::_exit(100);
            }
            ::execl(program.c_str(), "vamu-awg", nullptr);
            ::_exit(errno == EACCES ? 101 : 102);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 100) << "could not become the stranger";
        return WEXITSTATUS(status) != 101;
    }

    std::string root_;
    std::string folder_;
    std::unique_ptr<Netns> inner_;
    std::unique_ptr<Netns> outer_;
    std::unique_ptr<PeerServers> servers_;
};

TEST_F(InstalledGuard, HelpersPassCurlAndPingAreRefused) {
    ASSERT_TRUE(installedSettings().helperGroup) << "the package made no group vamunet";
    // Without the guard everything reaches the peer, so a refusal below is the guard's.
    EXPECT_TRUE(curl("curl", 5));
    EXPECT_TRUE(ping(5));

    HeldGuard guard(*inner_, installedSettings());
    ASSERT_TRUE(guard.up()) << "startGuard would answer false with the installed helpers";
    EXPECT_TRUE(awgReachesPeer(folder_ + "vamu-awg", 5));
    // The same program without the group the installation gave it is refused.
    const std::string copy = root_ + "/tmp/vamu-awg-copy";
    std::filesystem::copy_file(folder_ + "vamu-awg", copy);
    EXPECT_FALSE(awgReachesPeer(copy, 1));
    std::filesystem::remove(copy);
    EXPECT_TRUE(curl(folder_ + "vamu-core", 5));
    EXPECT_TRUE(curl(folder_ + "vamu-xray", 5));
    EXPECT_FALSE(curl("curl", 1));
    EXPECT_FALSE(ping(1));
}

TEST_F(InstalledGuard, OnlyRootAndTheGroupRunTheHelper) {
    EXPECT_FALSE(strangerRunsHelper());
}

}  // namespace
}  // namespace vamu::host
