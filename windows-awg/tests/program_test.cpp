// The helper as the app starts it: one document on standard input, an exit code, silence.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <fstream>
#include <sstream>

#include "windows-awg/tests/child_process.h"
#include "windows-awg/tests/test_support.h"

namespace vamu::awg::testing {
namespace {

// -1 lies outside the 0 to 255 of real exit codes.
constexpr int kRuns = -1;

// Port 0 lets the system choose; the acceptor closes on return, which frees the number for the
// helper to bind.
std::uint16_t freePort() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

bool listening(std::uint16_t port) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    asio::error_code ec;
    s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    return !ec;
}

// extra lands before public_key, so it applies to the device and not to the peer. Each line break
// stays a two-character escape, since document pastes the text into a JSON string.
std::string settingsText(const std::string& extra = "") {
    initCrypto();
    const auto me = generateKeyPair(), peer = generateKeyPair();
    return "private_key=" + hex(me.privateKey) + "\\n" + extra +
           "public_key=" + hex(peer.publicKey) +
           "\\nendpoint=127.0.0.1:9\\nallowed_ip=0.0.0.0/0\\n\\n";
}

// addresses is pasted as raw JSON, so a case can pass an empty list, and port is a long so that
// 70000 reaches the helper uncut; in 16 bits it would become 4464.
std::string document(const std::string& password, long port, const std::string& addresses, long mtu,
                     const std::string& settings) {
    return R"({"Addresses":)" + addresses + R"(,"MTU":)" + std::to_string(mtu) + R"(,"Port":)" +
           std::to_string(port) + R"(,"Password":")" + password + R"(","Settings":")" + settings +
           R"("})";
}

struct Case {
    const char* name;
    std::string input;
    int code;
};

TEST(Program, ExitCodesAndSilence) {
    const std::string pw(24, 'k');
    const std::uint16_t port = freePort();
    const std::string ok = settingsText();
    const std::string one = R"(["10.0.0.2"])";
    asio::io_context io;
    const std::uint16_t takenPort = freePort();
    // Holds its port for the whole test, which the "port taken" case needs.
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), takenPort});
    // Limits are tried on both sides: MTU 575 and 576, 9000 and 9001, passwords of 23 and 24 bytes
    // (pw), 255 and 256. The 70000 filler bytes matter by place: before the object's end they cut
    // it and give 2, after the end they change nothing.
    const std::vector<Case> cases = {
        {"empty input", "", 2},
        {"not an object", "[1,2]", 2},
        {"password of 23 bytes", document(std::string(23, 'k'), port, one, 1280, ok), 2},
        {"password of 256 bytes, which SOCKS5 cannot carry",
         document(std::string(256, 'k'), port, one, 1280, ok), 2},
        {"port 1023", document(pw, 1023, one, 1280, ok), 2},
        {"no addresses", document(pw, port, "[]", 1280, ok), 2},
        {"unparsable address", document(pw, port, R"(["10.0.0.x"])", 1280, ok), 2},
        {"MTU 575", document(pw, port, one, 575, ok), 2},
        {"MTU 9001", document(pw, port, one, 9001, ok), 2},
        {"MTU as text", R"({"MTU":"1280"})", 2},
        {"object cut by the size limit", "{" + std::string(70000, ' ') + R"("MTU":1280})", 2},
        {"two IPv4 addresses", document(pw, port, R"(["10.0.0.2","10.0.0.3"])", 1280, ok), 3},
        {"no settings", document(pw, port, one, 1280, ""), 6},
        {"private key refused", document(pw, port, one, 1280, "private_key=12\\n"), 10},
        {"public key refused", document(pw, port, one, 1280, "public_key=zz\\n"), 11},
        {"unknown key", document(pw, port, one, 1280, settingsText("colour=red\\n")), 24},
        {"unparsable line", document(pw, port, one, 1280, "garbage\\n"), 25},
        {"signature packet refused", document(pw, port, one, 1280, settingsText("i1=<x>\\n")), 23},
        {"port 70000", document(pw, 70000, one, 1280, ok), 5},
        {"port taken", document(pw, takenPort, one, 1280, ok), 5},
        {"MTU 576", document(pw, port, one, 576, ok), kRuns},
        {"password of 255 bytes", document(std::string(255, 'k'), port, one, 1280, ok), kRuns},
        {"MTU 9000 with IPv6 too", document(pw, port, R"(["10.0.0.2","fd00::2"])", 9000, ok),
         kRuns},
        {"lower-case names, an extra member, trailing bytes",
         R"({"addresses":["10.0.0.2"],"mtu":1280,"port":)" + std::to_string(port) +
             R"(,"password":")" + pw + R"(","settings":")" + ok + R"(","Colour":null})" +
             std::string(70000, 'x'),
         kRuns},
    };
    for (const Case& c : cases) {
        ChildProcess child({VAMU_AWG_EXE}, c.input);
        if (c.code == kRuns) {
            bool up = false;
            // The 1 ms wait doubles as the pause between probes and stops the loop early if the
            // helper ends. 1000 rounds leave it at least a second to open its port.
            for (int i = 0; i < 1000 && !up && !child.waitFor(std::chrono::milliseconds(1)); ++i) {
                up = listening(port);
            }
            EXPECT_TRUE(up) << c.name;
            EXPECT_FALSE(child.waitFor(std::chrono::milliseconds(0))) << c.name;
            child.kill();
        } else {
            EXPECT_EQ(child.waitFor(std::chrono::seconds(5)), c.code) << c.name;
        }
        // Refusals must be silent too; the exit code alone tells the reason.
        EXPECT_EQ(child.output(), "") << c.name;
    }
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` and answers what comes back within 5 s (at most `expected` bytes).
std::string exchange(int fd, const std::string& request, std::size_t expected) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return "";
    }
    std::string answer;
    // poll bounds each wait, and recv never asks for more than is still expected, so later bytes
    // stay in the socket for the next call.
    pollfd p{fd, POLLIN, 0};
    char buffer[16];
    ssize_t n;
    // Generous: a loaded machine may take long to get to this connection; a hang is caught.
    while (answer.size() < expected && ::poll(&p, 1, 30000) == 1 &&
           (n = ::recv(fd, buffer, std::min(sizeof buffer, expected - answer.size()), 0)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

// The line reads "Max open files", 14 characters, then the soft and the hard limit. The result is
// empty when the process is gone.
std::string openFilesLimit(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Max open files", 0) == 0) {
            std::istringstream words(line.substr(14));
            std::string soft, hard;
            words >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "";
}

// Any local program may open connections and say nothing. Far more of them than the helper has
// descriptors must neither end it nor keep the engine out.
TEST(Program, IdleConnectionsBeyondTheDescriptorLimitLeaveItServing) {
    constexpr int kIdle = 1100;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // Each idle connection costs this process a descriptor too; 200 more are left for the rest.
    if (own.rlim_max < kIdle + 200) {
        GTEST_SKIP() << "this test needs " << kIdle + 200 << " descriptors of its own";
    }
    // A process may raise its soft limit up to the hard one without privileges. The helper does
    // not inherit the raised limit, as prlimit sets 64 and 256 for it.
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

    const std::string pw(24, 'k');
    const std::uint16_t port = freePort();
    // Started with few descriptors; it raises its own limit to the hard one.
    ChildProcess child({"prlimit", "--nofile=64:256", VAMU_AWG_EXE},
                       document(pw, port, R"(["10.0.0.2"])", 1280, settingsText()));
    bool up = false;
    for (int i = 0; i < 1000 && !up && !child.waitFor(std::chrono::milliseconds(1)); ++i) {
        up = listening(port);
    }
    ASSERT_TRUE(up);
    // prlimit replaces itself with the helper, so this pid is the helper's own.
    EXPECT_EQ(openFilesLimit(child.pid()), "256 256");

    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        // The system completes a connect before the helper accepts it, so there can be 1100 of
        // these against its 256 descriptors.
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    // The engine still gets in. Its connection waits behind the idle ones, so its answer also
    // says the helper went through all of them without ending.
    const int engine = connectTo(port);
    ASSERT_GE(engine, 0);
    EXPECT_EQ(exchange(engine, std::string("\x05\x01\x02", 3), 2), std::string("\x05\x02", 2));
    EXPECT_FALSE(child.waitFor(std::chrono::milliseconds(0))) << "the helper ended";
    // The byte 0x18 is 24, the length of pw. The expected answer needs its explicit length,
    // because a plain C string would stop at the zero byte.
    EXPECT_EQ(exchange(engine, std::string("\x01\x04vamu\x18", 7) + pw, 2),
              std::string("\x01\x00", 2));
    ::close(engine);
    for (int fd : idle) {
        ::close(fd);
    }
    // Closing 1100 connections in a row is a load of its own; the 100 ms give a helper that fails
    // on it time to end.
    EXPECT_FALSE(child.waitFor(std::chrono::milliseconds(100))) << "the helper ended";
    child.kill();
}

}  // namespace
}  // namespace vamu::awg::testing
