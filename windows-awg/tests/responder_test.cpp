// vamu-awg against this project's own server side, vamu-awg-responder, with every obfuscation
// setting in use. A UDP relay on the path records each datagram, so the test sees exactly what
// an observer of the link would see.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>

#include "windows-awg/device/messages.h"
#include "windows-awg/tests/child_process.h"
#include "windows-awg/tests/namespace_network.h"
#include "windows-awg/tests/peer_services.h"
#include "windows-awg/tests/test_support.h"

namespace vamu::awg::testing {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
// The helper listens for SOCKS on the first port and sends its tunnel traffic to the second, where
// the relay passes it on to the responder on the third.
constexpr std::uint16_t kSocksPort = 31090, kRelayPort = 40000, kListenPort = 51821;
// Both the responder's interface and the helper are given this MTU; the padding check on data
// messages relies on the two being equal.
constexpr std::size_t kMtu = 1420;
const std::string kPassword = "responder-test-password-long";
const std::string kTunnelPeer = "10.67.0.1", kTunnelSelf = "10.67.0.2";

// Both ends use the same disguise; jc to i1 matter to the initiator only.
constexpr unsigned kJc = 3, kJmin = 40, kJmax = 90, kS1 = 15, kS2 = 21, kS4 = 7;
constexpr std::uint32_t kH1Low = 100000, kH1High = 100999, kH2 = 200000, kH4Low = 400000,
                        kH4High = 409999;
// These are device keys, so the text has to be placed before the first public_key line. The four
// header ranges must not overlap, or the settings are refused.
const std::string kObfuscation =
    "jc=3\njmin=40\njmax=90\ns1=15\ns2=21\ns3=9\ns4=7\nh1=100000-100999\nh2=200000\n"
    "h3=300000\nh4=400000-409999\ni1=<b 0xc0ffee01><r 8>\n";
const Bytes8 kI1Prefix = {0xc0, 0xff, 0xee, 0x01};
// Four literal bytes from the b tag and eight from the r tag. Only the literal ones have a known
// value, so the test checks the rest by size alone.
constexpr std::size_t kI1Size = 4 + 8;

// Forwards datagrams between the first client that writes to it and one target, recording
// each one with its direction.
class RecordingRelay {
public:
    struct Record {
        bool fromClient;
        Bytes8 bytes;
    };

    // Both receives are armed before the thread starts. io_context::run() returns as soon as it
    // has no work, so starting the thread first could end it before anything is forwarded.
    RecordingRelay(const std::string& ns, const std::string& address, std::uint16_t port,
                   const asio::ip::udp::endpoint& target)
        : front_(io_), back_(io_) {
        front_.assign(asio::ip::udp::v4(), socketIn(ns, AF_INET, SOCK_DGRAM));
        front_.bind({asio::ip::make_address(address), port});
        back_.assign(asio::ip::udp::v4(), socketIn(ns, AF_INET, SOCK_DGRAM));
        // Connecting fixes the destination for back_.send() and limits what the socket receives to
        // datagrams from the target. It also lets the system report an unreachable port as an
        // error on this socket.
        back_.connect(target);
        fromClient();
        fromTarget();
        thread_ = std::thread([this] { io_.run(); });
    }
    // The handlers use the members of this object, so the thread has to be stopped and joined
    // before any of them is destroyed.
    ~RecordingRelay() {
        io_.stop();
        thread_.join();
    }

    // Returns a copy made under the lock, since the relay thread may still be appending while the
    // test reads.
    std::vector<Record> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    // The buffer keeps its full 65536 bytes throughout, so only the first n belong to this
    // datagram.
    void record(bool client, std::size_t n, const Bytes8& buffer) {
        std::lock_guard lock(mutex_);
        records_.push_back({client, Bytes8(buffer.begin(), buffer.begin() + static_cast<long>(n))});
    }
    // Handles one datagram and then arms itself again, so clientBuffer_ is not overwritten until
    // its content has been recorded and sent. Each receive also stores the sender in client_,
    // which is where fromTarget() sends the answers.
    void fromClient() {
        front_.async_receive_from(asio::buffer(clientBuffer_), client_,
                                  [this](const asio::error_code& ec, std::size_t n) {
                                      if (ec) {
                                          return;
                                      }
                                      record(true, n, clientBuffer_);
                                      asio::error_code ignored;
                                      // The overload with an error code keeps a failed send from
                                      // throwing out of io_.run() on the relay thread; the
                                      // datagram then counts as lost on the way.
                                      back_.send(asio::buffer(clientBuffer_.data(), n), 0, ignored);
                                      fromClient();
                                  });
    }
    void fromTarget() {
        back_.async_receive(
            asio::buffer(targetBuffer_), [this](const asio::error_code& ec, std::size_t n) {
                // A datagram sent while nothing listens on the target port comes back as
                // connection_refused on the connected socket. That must not end the loop, or a
                // responder that comes up later would never be heard.
                if (ec && ec != asio::error::connection_refused) {
                    return;
                }
                if (!ec) {
                    record(false, n, targetBuffer_);
                    asio::error_code ignored;
                    front_.send_to(asio::buffer(targetBuffer_.data(), n), client_, 0, ignored);
                }
                fromTarget();
            });
    }

    asio::io_context io_;
    asio::ip::udp::socket front_, back_;
    asio::ip::udp::endpoint client_;
    // Larger than any UDP payload, so no datagram is cut short in the records.
    Bytes8 clientBuffer_ = Bytes8(65536), targetBuffer_ = Bytes8(65536);
    std::mutex mutex_;
    std::vector<Record> records_;
    std::thread thread_;
};

// Reads the four header bytes that follow the padding. There is no bounds check here, so callers
// assert the datagram's size first.
std::uint32_t headerAt(const Bytes8& datagram, std::size_t padding) {
    return getU32(datagram.data() + padding);
}

// The pair of network namespaces is built once for the suite. If that fails, the reason is kept
// and each test is skipped with it instead of failing.
class Responder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initCrypto();
        skipReason = network.create();
        // Linux allows 15 characters in an interface name, and this uses at most nine: process
        // 1234567 gives vrt234567.
        tunName = "vrt" + std::to_string(::getpid() % 1000000);
    }
    static void TearDownTestSuite() { network.destroy(); }
    void SetUp() override {
        if (!skipReason.empty()) {
            GTEST_SKIP() << skipReason;
        }
    }

    // The responder runs inside the peer namespace, so its interface and listening port are
    // separate from those of the host and of the client.
    static std::unique_ptr<ChildProcess> startResponder(const std::string& settings) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"ip", "netns", "exec", network.peer, VAMU_AWG_RESPONDER_EXE,
                                     tunName},
            settings);
    }

    // The responder makes its interface once it listens; polls until then.
    static bool waitForInterface(ChildProcess& responder) {
        // The sleeps alone add up to 2.5 seconds (500 times 5 ms), and the ip commands come on
        // top.
        for (int attempt = 0; attempt < 500; ++attempt) {
            // A responder that has already exited will not make the interface any more, so polling
            // ends at once and the caller can print its output.
            if (responder.waitFor(std::chrono::milliseconds(0))) {
                return false;
            }
            if (shell("ip -n " + network.peer + " link show dev " + tunName)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A SOCKS5 CONNECT from inside the client namespace, once vamu-awg listens.
    std::unique_ptr<asio::ip::tcp::socket> connectThroughHelper(Bytes8 address,
                                                                std::uint16_t port) {
        // A failed login yields null, which is passed on for the caller to assert; the CONNECT is
        // sent only on a working connection.
        auto s = socksLogin(io, network.client, kSocksPort, kPassword, 10);
        if (s) {
            socksConnect(*s, address, port);
        }
        return s;
    }

    static inline NamespacePair network;
    static inline std::string skipReason, tunName;
    asio::io_context io;
};

// The echo traffic goes from the SOCKS client to vamu-awg in the client namespace, through the
// relay to the responder, out of its tun interface to the echo service, and back the same way. The
// relay's records are then checked datagram by datagram.
TEST_F(Responder, ObfuscatedHandshakeAndDataAsSeenOnTheWire) {
    const auto clientKeys = generateKeyPair(), serverKeys = generateKeyPair();
    auto responder = startResponder("private_key=" + hex(serverKeys.privateKey) +
                                    "\nlisten_port=" + std::to_string(kListenPort) + "\n" +
                                    kObfuscation + "public_key=" + hex(clientKeys.publicKey) +
                                    "\nallowed_ip=" + kTunnelSelf + "/32\n\n");
    ASSERT_TRUE(waitForInterface(*responder)) << responder->output();
    const std::string ip = "ip -n " + network.peer + " ";
    // The interface gets its addresses before the services that are given the same ones are
    // started. With nodad the IPv6 address is usable at once, without waiting for duplicate
    // address detection.
    ASSERT_TRUE(shell(ip + "addr add " + kTunnelPeer + "/24 dev " + tunName) &&
                shell(ip + "addr add fd67::1/64 dev " + tunName + " nodad") &&
                shell(ip + "addr add 1.1.1.1/32 dev " + tunName) &&
                shell(ip + "link set " + tunName + " mtu " + std::to_string(kMtu) + " up"));
    PeerServices services(network.peer, kTunnelPeer, "fd67::1", "1.1.1.1", "echo.test");
    // The relay has to be up before the helper starts, since the checks below count on the
    // helper's very first datagram being record 0.
    RecordingRelay relay(network.peer, network.peerAddress, kRelayPort,
                         {asio::ip::make_address("127.0.0.1"), kListenPort});

    // The endpoint is the relay's port and not the responder's, which is what puts the relay on
    // the path.
    std::string settings = "private_key=" + hex(clientKeys.privateKey) + "\n" + kObfuscation +
                           "public_key=" + hex(serverKeys.publicKey) +
                           "\nendpoint=" + network.peerAddress + ":" + std::to_string(kRelayPort) +
                           "\nallowed_ip=0.0.0.0/0\n\n";
    // The settings go into a JSON string, where a raw newline is not allowed. Newlines are the
    // only characters in this text that need escaping.
    std::string escaped;
    for (char c : settings) {
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    ChildProcess helper({"ip", "netns", "exec", network.client, VAMU_AWG_EXE},
                        R"({"Addresses":[")" + kTunnelSelf + R"("],"MTU":)" + std::to_string(kMtu) +
                            R"(,"Port":)" + std::to_string(kSocksPort) + R"(,"Password":")" +
                            kPassword + R"(","Settings":")" + escaped + R"("})");

    // The leading 1 is the SOCKS5 address type for IPv4, and the four address bytes follow it.
    auto s = connectThroughHelper({1, 10, 67, 0, 1}, PeerServices::kTcpEchoPort);
    ASSERT_TRUE(s);
    // 512 << 10 is 524288 bytes. At 1420 bytes per packet that takes at least 370 packets each
    // way, well over the 100 data messages demanded below.
    ASSERT_EQ(echoMismatch(*s, 512 << 10), "");
    EXPECT_FALSE(responder->waitFor(std::chrono::milliseconds(0))) << responder->output();

    // Splitting by direction keeps the order within each direction, and the indexes below depend
    // on that order.
    std::vector<Bytes8> up, down;
    for (auto& r : relay.records()) {
        (r.fromClient ? up : down).push_back(std::move(r.bytes));
    }
    // Guards the fixed indexes: I1 at 0, junk at 1 to 3, the initiation at 4, and at least one
    // data message from 5 on.
    ASSERT_GT(up.size(), 1 + kJc + 1);
    ASSERT_FALSE(down.empty());

    EXPECT_EQ(up[0].size(), kI1Size);
    EXPECT_TRUE(std::equal(kI1Prefix.begin(), kI1Prefix.end(), up[0].begin())) << "I1 first";
    for (std::size_t i = 1; i <= kJc; ++i) {
        EXPECT_GE(up[i].size(), kJmin) << "junk " << i;
        EXPECT_LE(up[i].size(), kJmax) << "junk " << i;
    }
    const Bytes8& initiation = up[1 + kJc];
    // An assertion and not an expectation, because headerAt() would read past the end of a shorter
    // datagram.
    ASSERT_EQ(initiation.size(), kS1 + kInitiationSize);
    EXPECT_GE(headerAt(initiation, kS1), kH1Low);
    EXPECT_LE(headerAt(initiation, kS1), kH1High);
    ASSERT_EQ(down[0].size(), kS2 + kResponseSize);
    EXPECT_EQ(headerAt(down[0], kS2), kH2);

    // After the one handshake, every datagram either way is a padded data message: the S4
    // bytes, a 16-byte header, the inner packet padded to a multiple of 16 but never beyond
    // the MTU, and the 16-byte tag.
    auto expectData = [](const std::vector<Bytes8>& datagrams, std::size_t from, const char* way) {
        std::set<std::uint32_t> headers;
        for (std::size_t i = from; i < datagrams.size(); ++i) {
            const Bytes8& d = datagrams[i];
            // Stops before the subtraction below, which is unsigned and would wrap for a shorter
            // datagram. It leaves only this lambda, not the test.
            ASSERT_GE(d.size(), kS4 + kMinDataSize) << way << " " << i;
            const std::size_t padded = d.size() - kS4 - kMinDataSize;
            // 1420 is no multiple of 16, hence the second condition: an inner packet of 1410 bytes
            // would be padded to 1424 and is held at 1420. An empty inner packet gives 0 and
            // passes too.
            EXPECT_TRUE(padded % 16 == 0 || padded == kMtu) << way << " " << i << ": " << padded;
            const std::uint32_t h = headerAt(d, kS4);
            EXPECT_TRUE(h >= kH4Low && h <= kH4High) << way << " " << i << ": " << h;
            headers.insert(h);
        }
        EXPECT_GT(datagrams.size() - from, 100u) << way;
        // h4 covers 10000 values, so more than a hundred messages that all carry the same one
        // would mean the range is not being used.
        EXPECT_GT(headers.size(), 1u) << way << ": one header value for every data message";
    };
    // The client's data starts after I1, the three junk datagrams and the initiation, at index 5;
    // the server's starts right after its one response.
    expectData(up, 2 + kJc, "client to server");
    expectData(down, 1, "server to client");
}

TEST_F(Responder, ExitCodes) {
    const std::string key = "private_key=" + hex(generateKeyPair().privateKey) + "\n";
    // Each case must make the process end by itself with its own code. The loopback device lo
    // exists in every namespace but is no tun, and the long name has 20 characters where Linux
    // allows 15.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string settings;
        int code;
    } cases[] = {
        {"no interface name", {}, key + "\n", 1},
        {"settings refused", {tunName}, "private_key=zz\n\n", 10},
        {"no private key", {tunName}, "listen_port=51830\n\n", 6},
        {"name of a device that is no tun", {"lo"}, key + "\n", 7},
        {"name too long for an interface", {"a-name-much-too-long"}, key + "\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {"ip", "netns", "exec", network.peer,
                                         VAMU_AWG_RESPONDER_EXE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess responder(argv, c.settings);
        EXPECT_EQ(responder.waitFor(std::chrono::seconds(10)), c.code) << responder.output();
    }

    auto running = startResponder(key + "listen_port=51831\n\n");
    // Waiting for the interface first makes the SIGTERM reach a responder that is running, so the
    // exit code 0 tells of an orderly stop.
    ASSERT_TRUE(waitForInterface(*running)) << running->output();
    ::kill(running->pid(), SIGTERM);
    EXPECT_EQ(running->waitFor(std::chrono::seconds(10)), 0) << running->output();
    EXPECT_FALSE(shell("ip -n " + network.peer + " link show dev " + tunName))
        << "the interface goes with the process";
}

}  // namespace
}  // namespace vamu::awg::testing
