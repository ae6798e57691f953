// The Linux kill switch for real: a namespace with a veth link to a peer namespace, the guard
// raised by a child process that plays the host, and connection attempts from the kinds of
// programs the guard must tell apart.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "host/facilities/binding.h"
#include "host/facilities/linux/nft_guard_linux.h"
#include "host/facilities/linux/tests/netns.h"
#include "host/facilities/linux/tests/other_user.h"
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
// A local user with no part in the guard.
constexpr uid_t kOtherUser = 47323;
constexpr char kPeer[] = "10.77.0.2";
constexpr char kPeer6[] = "fd77::2";

// The child process that holds the guard, as the host does, and answers one byte per command.
class GuardHost {
public:
    // `user`: the host acts for that user, as after a pkexec relaunch.
    GuardHost(const Netns& ns, NftGuardSettings settings,
              std::optional<testing::TestUser> user = std::nullopt) {
        int commands[2];
        int replies[2];
        EXPECT_EQ(::pipe2(commands, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(replies, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ns.enter();
            if (user && !testing::actForUser(*user)) {
                ::_exit(1);
            }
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
    // The "binding" call of the host channel, for the user it acts for.
    bool binding() { return call('B') == 1; }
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
                case 'B':
                    answer = deviceBindingId().has_value();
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

    // Answers only once the child runs the new program: until its exec, a forked child holds
    // every descriptor of the host, close-on-exec or not, which is not the leak this looks for.
    static pid_t startSleeper() {
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0) {
            return -1;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "30", nullptr);
            ::_exit(127);
        }
        ::close(started[1]);
        char byte;
        while (pid > 0 && ::read(started[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(started[0]);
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
        testing::linkPeers({*inner_, "eth0", {"10.77.0.1/24", "fd77::1/64"}},
                           {*outer_, "eth0p", {"10.77.0.2/24", "fd77::2/64"}});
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
        ASSERT_EQ(::chmod(path.c_str(), 02750), 0);
    }

    // The tunnel as the engine brings it up: an interface "Vamunet" holding the tunnel's
    // addresses, whose far end is the peer.
    void tunnelUp() const {
        testing::linkPeers({*inner_, "Vamunet", {"172.30.76.1/30", "fd72:7661:6d75::1/126"}},
                           {*outer_, "vamup", {"172.30.76.2/30", "fd72:7661:6d75::2/126"}});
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

    // Whether a datagram from `source`, bound freely as any program may, reaches the peer.
    bool datagramReaches(const char* to, const char* source) const {
        const int family = std::strchr(to, ':') ? AF_INET6 : AF_INET;
        sockaddr_storage peer{};
        sockaddr_storage from{};
        socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        for (auto [text, out, port] : {std::tuple{to, &peer, 9292}, std::tuple{source, &from, 0}}) {
            if (family == AF_INET) {
                auto* a = reinterpret_cast<sockaddr_in*>(out);
                a->sin_family = AF_INET;
                a->sin_port = htons(static_cast<std::uint16_t>(port));
                ::inet_pton(AF_INET, text, &a->sin_addr);
            } else {
                auto* a = reinterpret_cast<sockaddr_in6*>(out);
                a->sin6_family = AF_INET6;
                a->sin6_port = htons(static_cast<std::uint16_t>(port));
                ::inet_pton(AF_INET6, text, &a->sin6_addr);
            }
        }
        const int listener = inside(*outer_, [&] {
            const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&peer), length), 0);
            return fd;
        });
        const int sender = inside(*inner_, [&] {
            const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(fd, family == AF_INET ? IPPROTO_IP : IPPROTO_IPV6,
                         family == AF_INET ? IP_FREEBIND : IPV6_FREEBIND, &on, sizeof(on));
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), length), 0);
            return fd;
        });
        ::sendto(sender, "leak", 4, 0, reinterpret_cast<sockaddr*>(&peer), length);
        pollfd p{listener, POLLIN, 0};
        const bool heard = ::poll(&p, 1, 400) == 1;
        ::close(sender);
        ::close(listener);
        return heard;
    }

    // A link that just came up may still be resolving its neighbours; a few tries.
    bool eventuallyReaches(const char* to, const char* source) const {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (datagramReaches(to, source)) {
                return true;
            }
        }
        return false;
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

TEST_F(GuardNetns, LoopbackTunnelAndInboundPass) {
    tunnelUp();
    ASSERT_TRUE(host().raise());
    EXPECT_TRUE(ordinaryTcp("172.30.76.2"));
    EXPECT_TRUE(ordinaryTcp("fd72:7661:6d75::2"));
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

// Any program may take the tunnel's address as its source: bound freely while the tunnel is
// down (IPv6 sends from such a source; IPv4 finds no route for it), or simply bound while the
// tunnel runs. Only leaving by the tunnel makes it tunnel traffic.
TEST_F(GuardNetns, TheTunnelAddressIsNoPassOnThePhysicalLink) {
    // The peer's link address is learned from an ordinary exchange; a source that is not the
    // link's own cannot ask for it while the link's own addresses are still tentative.
    ASSERT_TRUE(ordinaryUdp(kPeer6));
    ASSERT_TRUE(eventuallyReaches(kPeer6, "fd72:7661:6d75::1")) << "the attack without the guard";
    ASSERT_TRUE(host().raise());
    EXPECT_FALSE(datagramReaches(kPeer6, "fd72:7661:6d75::1")) << "tunnel down, IPv6";
    tunnelUp();
    EXPECT_FALSE(datagramReaches(kPeer, "172.30.76.1")) << "tunnel up, IPv4";
    EXPECT_FALSE(datagramReaches(kPeer6, "fd72:7661:6d75::1")) << "tunnel up, IPv6";
    EXPECT_TRUE(host().release());
    EXPECT_TRUE(eventuallyReaches(kPeer, "172.30.76.1")) << "the peer hears it without the guard";
    EXPECT_TRUE(eventuallyReaches(kPeer6, "fd72:7661:6d75::1"));
}

// 2750: a local user outside the helper group cannot run a helper, so cannot borrow its pass.
TEST_F(GuardNetns, AnotherUserCannotRunAHelperPastTheGuard) {
    ASSERT_TRUE(host().raise());
    for (const char* helper : {"vamu-core", "vamu-xray", "vamu-awg"}) {
        SCOPED_TRACE(helper);
        const std::string path = (folder_ / helper).string();
        const int code = testing::inChild([&] {
            inner_->enter();
            if (!testing::becomeUser(kOtherUser)) {
                return 100;
            }
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execl(path.c_str(), helper, "-s", "-o", "/dev/null", "--max-time", "1",
                        kHttp.c_str(), nullptr);
                ::_exit(errno == EACCES ? 126 : 127);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
        });
        EXPECT_EQ(code, 126) << "0: the other user's helper got through";
    }
}

// A flow that began before the raise goes on, also when this side speaks next: connection
// tracking knew nothing of it before the guard.
TEST_F(GuardNetns, AFlowOpenedBeforeTheRaiseGoesOn) {
    const int listener = inside(*outer_, [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9191);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(fd, 4);
        return fd;
    });
    const int client = inside(*inner_, [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9191);
        ::inet_pton(AF_INET, kPeer, &a.sin_addr);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 ? fd : -1;
    });
    ASSERT_GE(client, 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);

    ASSERT_TRUE(host().raise());
    const auto arrives = [](int from, int to, const char* text) {
        if (::send(from, text, std::strlen(text), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(std::strlen(text))) {
            return false;
        }
        pollfd p{to, POLLIN, 0};
        char buffer[16] = {};
        return ::poll(&p, 1, 2000) == 1 && ::recv(to, buffer, sizeof buffer - 1, 0) > 0 &&
               std::string(buffer) == text;
    };
    EXPECT_TRUE(arrives(client, server, "first"));
    EXPECT_TRUE(arrives(server, client, "answer"));
    EXPECT_TRUE(arrives(client, server, "again"));
    // New connections are still refused.
    EXPECT_FALSE(ordinaryTcp(kPeer));
    ::close(client);
    ::close(server);
    ::close(listener);
}

// "binding" acts as the logon user for a moment; the host's own connections keep their pass.
TEST_F(GuardNetns, BindingWhileTheGuardIsUpKeepsTheHostsPass) {
    const auto home = folder_ / "home";
    std::filesystem::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), kOtherUser, kOtherUser), 0);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all |
                                              std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_exec);
    GuardHost guarded(*inner_, settings(),
                      testing::TestUser{kOtherUser, kOtherUser, "vamuother", home.string()});
    ASSERT_TRUE(guarded.raise());
    ASSERT_TRUE(guarded.connectsItself());
    EXPECT_TRUE(guarded.binding());
    EXPECT_TRUE(guarded.connectsItself()) << "the host lost its pass after binding";
    struct stat st {};
    ASSERT_EQ(::stat((home / ".local/share/Vamunet/device-v1").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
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
        {"not set-group-id", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 0750); }},
        {"other group", [](const std::filesystem::path& p) { ::chown(p.c_str(), 0, 0); }},
        {"group-writable", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 02770); }},
        {"runnable by others", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 02755); }},
        {"readable by others", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 02754); }},
        {"set-user-id", [](const std::filesystem::path& p) { ::chmod(p.c_str(), 06750); }},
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
