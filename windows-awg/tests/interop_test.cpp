// vamu-awg against the reference WireGuard implementation: wireguard-go, configured with wg,
// in a network namespace of its own, with plain WireGuard settings (no obfuscation).
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/socket.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <fstream>

#include "windows-awg/tests/child_process.h"
#include "windows-awg/tests/namespace_network.h"
#include "windows-awg/tests/peer_services.h"
#include "windows-awg/tests/test_support.h"

namespace vamu::awg::testing {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
// The port is taken inside the client namespace, whose name carries this process's id, so parallel
// runs can share the number.
constexpr std::uint16_t kSocksPort = 31080;
const std::string kPassword = "interop-password-of-some-length";
const std::string kTunnelPeer = "10.66.0.1", kTunnelSelf = "10.66.0.2";
const std::string kTunnelPeer6 = "fd66::1", kTunnelSelf6 = "fd66::2";

// wg takes keys in base64, while vamu-awg's settings take hex. The length macro counts the closing
// zero: 32 bytes become 44 characters, so the buffer holds 45.
std::string base64(const Key& k) {
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(out, sizeof out, k.data(), k.size(), sodium_base64_VARIANT_ORIGINAL);
    return out;
}

class Interop : public ::testing::Test {
protected:
    // Builds one tunnel that all the tests share: namespaces, wireguard-go, the services behind
    // it, then vamu-awg. What cannot be provided is written to skipReason, which SetUp turns into
    // a skip.
    static void SetUpTestSuite() {
        initCrypto();
        if (!shell("command -v wireguard-go") || !shell("command -v wg")) {
            skipReason = "wireguard-go and wg (packages wireguard-go, wireguard-tools) are missing";
            return;
        }
        skipReason = network.create();
        if (!skipReason.empty()) {
            return;
        }
        const auto self = generateKeyPair(), peer = generateKeyPair();
        keyFile = "/tmp/vawg-key-" + std::to_string(::getpid());
        // wireguard-go's control socket is named after the interface in a folder that all
        // namespaces share, so parallel runs need names of their own.
        wgName = "vwg" + std::to_string(::getpid() % 1000000);
        std::ofstream(keyFile) << base64(peer.privateKey) << "\n";
        const std::string p = "ip netns exec " + network.peer + " ";
        const bool ok =
            shell(p + "env WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 wireguard-go " +
                  wgName) &&
            shell(p + "wg set " + wgName + " private-key " + keyFile + " listen-port 51820 peer " +
                  base64(self.publicKey) + " allowed-ips " + kTunnelSelf + "/32," + kTunnelSelf6 +
                  "/128") &&
            shell("ip -n " + network.peer + " addr add " + kTunnelPeer + "/24 dev " + wgName) &&
            shell("ip -n " + network.peer + " addr add 1.1.1.1/32 dev " + wgName) &&
            shell("ip -n " + network.peer + " addr add " + kTunnelPeer6 + "/64 dev " + wgName +
                  " nodad") &&
            shell("ip -n " + network.peer + " link set " + wgName + " mtu 1420 up");
        if (!ok) {
            skipReason = "wireguard-go could not be started in the namespace";
            return;
        }
        services =
            new PeerServices(network.peer, kTunnelPeer, kTunnelPeer6, "1.1.1.1", "echo.test");
        // The doubled backslashes leave a backslash and an n in the text, because it is pasted
        // into a JSON string below, where a raw line break is not allowed. The allowed_ip lines
        // route every destination to this one peer.
        const std::string settings = "private_key=" + hex(self.privateKey) +
                                     "\\npublic_key=" + hex(peer.publicKey) +
                                     "\\nendpoint=" + network.peerAddress +
                                     ":51820\\nallowed_ip=0.0.0.0/0\\nallowed_ip=::/0\\n\\n";
        helper = new ChildProcess({"ip", "netns", "exec", network.client, VAMU_AWG_EXE},
                                  R"({"Addresses":[")" + kTunnelSelf + R"(",")" + kTunnelSelf6 +
                                      R"("],"MTU":1420,"Port":)" + std::to_string(kSocksPort) +
                                      R"(,"Password":")" + kPassword + R"(","Settings":")" +
                                      settings + R"("})");
    }

    // Also runs after a setup that gave up early, so null pointers and empty names are normal
    // here. The helper goes before the services it talks to, and both before the namespaces.
    static void TearDownTestSuite() {
        delete helper;
        delete services;
        if (!network.peer.empty()) {
            // wireguard-go runs in the background and ends when its interface is deleted.
            shell("ip -n " + network.peer + " link del " + wgName);
        }
        network.destroy();
        if (!keyFile.empty()) {
            std::remove(keyFile.c_str());
        }
    }

    void SetUp() override {
        if (!skipReason.empty()) {
            GTEST_SKIP() << skipReason;
        }
        // A wait of zero only looks: if an earlier test ended the shared helper, this one says so
        // instead of failing on a refused connection.
        ASSERT_FALSE(helper->waitFor(std::chrono::milliseconds(0))) << "vamu-awg exited";
    }

    // A SOCKS5 connection, authenticated, from inside the client namespace.
    std::unique_ptr<asio::ip::tcp::socket> socks() {
        return socksLogin(io, network.client, kSocksPort, kPassword, 5);
    }

    std::unique_ptr<asio::ip::tcp::socket> connectTo(Bytes8 address, std::uint16_t port) {
        auto s = socks();
        if (s) {
            socksConnect(*s, address, port);
        }
        return s;
    }

    // A host name in SOCKS5 form: type 3, a length byte, then the characters. echo.test becomes 3,
    // 9 and its nine characters; the single length byte limits names to 255.
    static Bytes8 name(const std::string& n) {
        Bytes8 b = {3, static_cast<std::uint8_t>(n.size())};
        b.insert(b.end(), n.begin(), n.end());
        return b;
    }

    static inline NamespacePair network;
    static inline std::string skipReason, keyFile, wgName;
    static inline PeerServices* services = nullptr;
    static inline ChildProcess* helper = nullptr;
    asio::io_context io;
};

TEST_F(Interop, ConnectByAddressCarriesABulkStreamBothWays) {
    auto s = connectTo({1, 10, 66, 0, 1}, PeerServices::kTcpEchoPort);
    EXPECT_EQ(echoMismatch(*s, 4 << 20), "");
}

TEST_F(Interop, ConnectOverIPv6InsideTheTunnel) {
    auto s = connectTo({4, 0xfd, 0x66, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                       PeerServices::kTcpEchoPort);
    asio::write(*s, asio::buffer(std::string("over six")));
    std::string back(8, '\0');
    asio::read(*s, asio::buffer(back));
    EXPECT_EQ(back, "over six");
}

TEST_F(Interop, ConnectByNameResolvesThroughTheTunnel) {
    auto s = connectTo(name("echo.test"), PeerServices::kTcpEchoPort);
    asio::write(*s, asio::buffer(std::string("by name")));
    std::string back(7, '\0');
    asio::read(*s, asio::buffer(back));
    EXPECT_EQ(back, "by name");
}

// connectTo already expects a success reply, although nothing listens on port 9. The peer's
// refusal can therefore show only afterwards, as an end of stream or a reset.
TEST_F(Interop, ConnectToAClosedPortSucceedsThenCloses) {
    auto s = connectTo({1, 10, 66, 0, 1}, 9);
    std::uint8_t b;
    asio::error_code ec;
    s->read_some(asio::buffer(&b, 1), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
}

TEST_F(Interop, UdpOverTcpPerPacketDestinations) {
    auto s = connectTo(name("sp.v2.udp-over-tcp.arpa"), 0);
    asio::write(*s, asio::buffer(Bytes8{0, 1, 0, 0, 0, 0, 0, 0}));
    const Bytes8 packet = {0x00, 10, 66, 0, 1, 0, 7, 0, 4, 'p', 'i', 'n', 'g'};
    asio::write(*s, asio::buffer(packet));
    Bytes8 back(packet.size());
    asio::read(*s, asio::buffer(back));
    EXPECT_EQ(back, packet);
}

TEST_F(Interop, TheProgramRefusesAWrongPassword) {
    auto s = std::make_unique<asio::ip::tcp::socket>(io);
    s->assign(asio::ip::tcp::v4(), socketIn(network.client, AF_INET, SOCK_STREAM));
    socks();  // waits until the listener is up
    s->connect({asio::ip::make_address("127.0.0.1"), kSocksPort});
    const std::string wrong = kPassword + "x";
    Bytes8 hello = {5, 1, 2, 1, 4, 'v', 'a', 'm', 'u', static_cast<std::uint8_t>(wrong.size())};
    hello.insert(hello.end(), wrong.begin(), wrong.end());
    asio::write(*s, asio::buffer(hello));
    Bytes8 answer(4);
    asio::read(*s, asio::buffer(answer));
    // 5, 2 accepts the method; 1, 1 answers the login, where a status other than 0 is a refusal.
    EXPECT_EQ(answer, (Bytes8{5, 2, 1, 1}));
    std::uint8_t b;
    asio::error_code ec;
    s->read_some(asio::buffer(&b, 1), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
}

TEST_F(Interop, UdpOverTcpConnectedForm) {
    auto s = connectTo(name("sp.v2.udp-over-tcp.arpa"), 0);
    asio::write(*s, asio::buffer(Bytes8{1, 1, 10, 66, 0, 1, 0, 7}));
    for (const std::string text : {"one", "two and three"}) {
        Bytes8 packet = {0, static_cast<std::uint8_t>(text.size())};
        packet.insert(packet.end(), text.begin(), text.end());
        asio::write(*s, asio::buffer(packet));
        Bytes8 back(packet.size());
        asio::read(*s, asio::buffer(back));
        EXPECT_EQ(back, packet);
    }
}

}  // namespace
}  // namespace vamu::awg::testing
