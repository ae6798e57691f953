// The Linux kill switch for real: a namespace with a veth link to a peer namespace, the guard
// raised by a child process that plays the host, and connection attempts from the kinds of
// programs the guard must tell apart.

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/facilities/linux/nft_guard_linux.h"
#include "host/facilities/linux/tests/netns.h"
#include "host/facilities/linux/tests/peer_servers.h"

namespace vamu::host {
namespace {

using testing::inside;
using testing::Netns;
using testing::PeerServers;
using testing::tcpConnects;
using testing::udpEchoes;

// A group and a user that exist nowhere else on the machine.
constexpr gid_t kHelperGroup = 47321;
constexpr uid_t kServiceUser = 47322;
constexpr char kPeer[] = "10.77.0.2";
constexpr char kPeer6[] = "fd77::2";

// The child process that holds the guard, as the host does, and answers one byte per command.
class GuardHost {
public:
    GuardHost(const Netns& ns, NftGuardSettings settings) {
        int commands[2];
        int replies[2];
        EXPECT_EQ(::pipe2(commands, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(replies, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ns.enter();
            serve(commands[0], replies[1], makeNftGuard(std::move(settings)));
        }
        ::close(commands[0]);
        ::close(replies[1]);
        commands_ = commands[1];
        replies_ = replies[0];
    }
    ~GuardHost() {
        kill();
        ::close(commands_);
        ::close(replies_);
    }

    bool raise() { return call('R') == 1; }
    bool release() { return call('L') == 1; }
    bool connectsItself() { return call('T') == 1; }
    bool curlItStartsConnects() { return call('C') == 1; }
    // Starts a long-lived child that inherits whatever the host leaks; answers its pid.
    pid_t startChild() { return static_cast<pid_t>(call('S')); }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    std::int32_t call(char command) {
        std::int32_t answer = -1;
        EXPECT_EQ(::write(commands_, &command, 1), 1);
        EXPECT_EQ(::read(replies_, &answer, sizeof(answer)), static_cast<ssize_t>(sizeof(answer)));
        return answer;
    }

    [[noreturn]] static void serve(int in, int out, std::unique_ptr<KillSwitchGuard> guard) {
        char command;
        while (::read(in, &command, 1) == 1) {
            std::int32_t answer = 0;
            switch (command) {
                case 'R':
                    answer = guard->raise();
                    break;
                case 'L':
                    answer = guard->release();
                    break;
                case 'T':
                    answer = tcpConnects(kPeer, PeerServers::kHttpPort);
                    break;
                case 'C':
                    answer = runCurl() == 0;
                    break;
                case 'S':
                    answer = startSleeper();
                    break;
                default:
                    break;
            }
            ::write(out, &answer, sizeof(answer));
        }
        ::_exit(0);
    }

    static int runCurl() {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string url = "http://" + std::string(kPeer) + ":8080/";
            ::execl("/usr/bin/curl", "curl", "-s", "-o", "/dev/null", "--max-time", "1",
                    url.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static pid_t startSleeper() {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "30", nullptr);
            ::_exit(127);
        }
        return pid;
    }

    pid_t pid_ = -1;
    int commands_ = -1;
    int replies_ = -1;
};

class GuardNetns : public ::testing::Test {
protected:
    void SetUp() override {
        VAMU_REQUIRE_NETNS();
        inner_ = std::make_unique<Netns>("guard");
        outer_ = std::make_unique<Netns>("peer");
        inner_->ip({"link", "add", "eth0", "type", "veth", "peer", "name", "eth0p"});
        inner_->ip({"link", "set", "eth0p", "netns", outer_->name()});
        inner_->ip({"addr", "add", "10.77.0.1/24", "dev", "eth0"});
        inner_->ip({"addr", "add", "172.30.76.1/32", "dev", "eth0"});
        inner_->ip({"-6", "addr", "add", "fd77::1/64", "dev", "eth0", "nodad"});
        inner_->ip({"link", "set", "eth0", "up"});
        outer_->ip({"addr", "add", "10.77.0.2/24", "dev", "eth0p"});
        outer_->ip({"-6", "addr", "add", "fd77::2/64", "dev", "eth0p", "nodad"});
        outer_->ip({"link", "set", "eth0p", "up"});
        outer_->ip({"route", "add", "172.30.76.1/32", "dev", "eth0p"});
        servers_ = std::make_unique<PeerServers>(*outer_);

        folder_ = std::filesystem::temp_directory_path() /
                  ("vamu-guard-" + std::to_string(::getpid()) + "-" + inner_->name());
        std::filesystem::create_directories(folder_);
        for (const char* helper : {"vamu-core", "vamu-xray", "vamu-awg"}) {
            installHelper(folder_ / helper);
        }
    }

    void TearDown() override {
        host_.reset();
        servers_.reset();
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }

    // curl, installed as a helper is: root's, set-group-id to the helper group.
    static void installHelper(const std::filesystem::path& path) {
        std::filesystem::copy_file("/usr/bin/curl", path,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(::chown(path.c_str(), 0, kHelperGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 02755), 0);
    }

    NftGuardSettings settings() const {
        NftGuardSettings s;
        s.programs = guardPrograms((folder_ / "vamunet").string(), '/', "", "");
        s.helperGroup = kHelperGroup;
        s.serviceUsers = {kServiceUser};
        return s;
    }

    GuardHost& host() {
        if (!host_) {
            host_ = std::make_unique<GuardHost>(*inner_, settings());
        }
        return *host_;
    }

    // curl (or a helper, which is curl too) run inside the guarded namespace; true on success.
    bool curl(const std::string& program, const std::string& url) const {
        return inner_->exec({program, "-s", "-o", "/dev/null", "--max-time", "1", url}).code == 0;
    }

    std::string ruleset() const { return inner_->exec({"nft", "list", "ruleset"}).output; }

    bool ordinaryTcp(const char* to, const char* from = nullptr) const {
        return inside(*inner_, [&] { return tcpConnects(to, PeerServers::kHttpPort, from); });
    }
    bool ordinaryUdp(const char* to, std::uint16_t port = PeerServers::kEchoPort) const {
        return inside(*inner_, [&] { return udpEchoes(to, port); });
    }

    std::unique_ptr<Netns> inner_;
    std::unique_ptr<Netns> outer_;
    std::unique_ptr<PeerServers> servers_;
    std::unique_ptr<GuardHost> host_;
    std::filesystem::path folder_;
};

const std::string kHttp = "http://10.77.0.2:8080/";
const std::string kTftp = "tftp://10.77.0.2:6969/file";

TEST_F(GuardNetns, WithoutTheGuardEverythingPasses) {
    EXPECT_TRUE(ordinaryTcp(kPeer));
    EXPECT_TRUE(ordinaryUdp(kPeer));
    EXPECT_TRUE(curl("curl", kHttp));
    EXPECT_TRUE(curl("curl", kTftp));
}

TEST_F(GuardNetns, OrdinaryProgramsAreRefusedOnBothFamilies) {
    ASSERT_TRUE(host().raise());
    EXPECT_FALSE(ordinaryTcp(kPeer));
    EXPECT_FALSE(ordinaryUdp(kPeer));
    EXPECT_FALSE(ordinaryTcp(kPeer6));
    EXPECT_FALSE(ordinaryUdp(kPeer6));
    EXPECT_FALSE(curl("curl", kHttp));
    EXPECT_FALSE(curl("curl", kTftp));
}

TEST_F(GuardNetns, HelpersAndTheHostPassButNotWhatTheHostStarts) {
    ASSERT_TRUE(host().raise());
    EXPECT_TRUE(curl((folder_ / "vamu-core").string(), kHttp));
    EXPECT_TRUE(curl((folder_ / "vamu-awg").string(), kTftp));
    EXPECT_TRUE(curl((folder_ / "vamu-xray").string(), "http://[fd77::2]:8080/"));
    EXPECT_TRUE(host().connectsItself());
    EXPECT_FALSE(host().curlItStartsConnects());
}

TEST_F(GuardNetns, LoopbackTunnelAddressAndInboundPass) {
    ASSERT_TRUE(host().raise());
    EXPECT_TRUE(ordinaryTcp(kPeer, "172.30.76.1"));
    EXPECT_FALSE(ordinaryTcp(kPeer, "10.77.0.1"));
    // A listener in the guarded namespace: reachable from loopback and from the peer.
    int listener = -1;
    inside(*inner_, [&] {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9090);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        return ::listen(listener, 4);
    });
    EXPECT_TRUE(inside(*inner_, [] { return tcpConnects("127.0.0.1", 9090); }));
    EXPECT_TRUE(inside(*inner_, [] { return tcpConnects("10.77.0.1", 9090); }));
    EXPECT_TRUE(inside(*outer_, [] { return tcpConnects("10.77.0.1", 9090); }));
    ::close(listener);
}

TEST_F(GuardNetns, SystemServiceUserReachesOnlyDnsAndDhcp) {
    ASSERT_TRUE(host().raise());
    // The DHCP client port is below 1024; the service user may bind it in this namespace only.
    ASSERT_EQ(inner_->exec({"sysctl", "-qw", "net.ipv4.ip_unprivileged_port_start=0"}).code, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        inner_->enter();
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kServiceUser, kServiceUser, kServiceUser) ||
            ::setresuid(kServiceUser, kServiceUser, kServiceUser)) {
            ::_exit(16);
        }
        const bool dns = udpEchoes(kPeer, PeerServers::kDnsPort);
        const bool dhcp = udpEchoes(kPeer, PeerServers::kDhcpServerPort, 68);
        const bool other = udpEchoes(kPeer, PeerServers::kEchoPort);
        const bool wrongClientPort = udpEchoes(kPeer, PeerServers::kDhcpServerPort, 70);
        ::_exit((dns ? 0 : 1) | (other ? 2 : 0) | (dhcp ? 0 : 4) | (wrongClientPort ? 8 : 0));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 DNS refused, 2 other port passed, 4 DHCP "
                                         "refused, 8 DHCP from port 70 passed, 16 no user";
    EXPECT_FALSE(ordinaryUdp(kPeer, PeerServers::kDnsPort)) << "an ordinary program's DNS passed";
}

TEST_F(GuardNetns, RaiseTwiceAddsNothingAndReleaseRemovesTheTable) {
    EXPECT_TRUE(host().release()) << "release without a guard";
    ASSERT_TRUE(host().raise());
    const std::string first = ruleset();
    EXPECT_NE(first.find("table inet vamunet_guard"), std::string::npos) << first;
    ASSERT_TRUE(host().raise());
    EXPECT_EQ(ruleset(), first);
    EXPECT_TRUE(host().release());
    EXPECT_EQ(ruleset(), "");
    EXPECT_TRUE(ordinaryTcp(kPeer));
    EXPECT_TRUE(host().release());
}

TEST_F(GuardNetns, TheTableEndsWithTheHostEvenWhenItsChildLivesOn) {
    ASSERT_TRUE(host().raise());
    const pid_t child = host().startChild();
    ASSERT_GT(child, 0);
    host().kill();
    const std::string left = ruleset();
    ::kill(child, SIGKILL);
    EXPECT_EQ(left, "");
    EXPECT_TRUE(ordinaryTcp(kPeer));
}

// Each way a helper can be unfit makes the raise fail and leaves no rule behind.
TEST_F(GuardNetns, AnUnfitHelperFailsTheRaiseAndLeavesNothing) {
    struct Case {
        const char* what;
        void (*spoil)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"missing", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
        {"not set-group-id", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 0755); }},
        {"other group", [](const std::filesystem::path& p) { ::chown(p.c_str(), 0, 0); }},
        {"group-writable", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 02775); }},
        {"not root's", [](const std::filesystem::path& p) { ::chown(p.c_str(), 1, kHelperGroup); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto helper = folder_ / "vamu-xray";
        installHelper(helper);
        c.spoil(helper);
        GuardHost attempt(*inner_, settings());
        EXPECT_FALSE(attempt.raise());
        EXPECT_EQ(ruleset(), "");
        EXPECT_TRUE(ordinaryTcp(kPeer));
    }
}

TEST_F(GuardNetns, WithoutTheHelperGroupTheRaiseFails) {
    NftGuardSettings s = settings();
    s.helperGroup.reset();
    GuardHost attempt(*inner_, std::move(s));
    EXPECT_FALSE(attempt.raise());
    EXPECT_EQ(ruleset(), "");
}

}  // namespace
}  // namespace vamu::host
