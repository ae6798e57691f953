// The SOCKS5 front as a client sees it, against the relay served in this process over a
// stack whose tunnel leads nowhere. Deadlines are shortened so the tests take milliseconds.
#include <gtest/gtest.h>
#include <poll.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <thread>

#include "windows-awg/device/crypto.h"
#include "windows-awg/proxy/relay.h"
#include "windows-awg/proxy/udp_over_tcp.h"

namespace vamu::awg {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
const std::string kPassword = "correct horse battery staple";

// One server on its own thread is shared by the whole suite, while each test gets a new client
// connection. A test may therefore end its connection in any way without disturbing the next.
class Socks5 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initCrypto();
        server = new Server();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The members are built in the order of their declaration, and stack, dialer and acceptor each
    // need one declared before them. The thread starts last, in the constructor body, when
    // everything it uses exists.
    struct Server {
        Server()
            : stack(io, {asio::ip::make_address("10.0.0.2")}, 1280,
                    asio::ip::make_address("1.1.1.1")),
              dialer(stack),
              auth("vamu", kPassword),
              acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {
            // Throws away every packet meant for the tunnel, so no dial gets an answer and each
            // one runs into its deadline.
            stack.setOutput([](std::span<const std::uint8_t>) {});
            stack.startTimers();
            RelayLimits limits;
            // The tests that check a connection is still open wait 100 ms at most, which leaves
            // room before these 300 ms limits.
            limits.handshake = std::chrono::milliseconds(300);
            limits.dial = std::chrono::milliseconds(200);
            limits.udpIdle = std::chrono::milliseconds(300);
            asio::co_spawn(io, accept(limits), asio::detached);
            thread = std::thread([this] { io.run(); });
        }
        // Joining first makes sure that no handler is still running when the stack, dialer and
        // authenticator are destroyed.
        ~Server() {
            io.stop();
            thread.join();
        }
        // The limits are taken by value because the coroutine outlives the constructor's local
        // variable. Each client is served in a coroutine of its own, so a slow one does not keep
        // others from being accepted.
        asio::awaitable<void> accept(RelayLimits limits) {
            for (;;) {
                auto s = co_await acceptor.async_accept(asio::use_awaitable);
                asio::co_spawn(io, serveClient(std::move(s), dialer, auth, limits), asio::detached);
            }
        }
        asio::io_context io;
        Stack stack;
        Dialer dialer;
        SocksAuthenticator auth;
        asio::ip::tcp::acceptor acceptor;
        std::thread thread;
    };
    static Server* server;

    void SetUp() override {
        // The acceptor was bound to port 0, which lets the system choose a free port, so the real
        // one has to be asked for.
        client.connect(server->acceptor.local_endpoint());
        timeval tv{3, 0};
        ::setsockopt(client.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void send(const Bytes8& b) { asio::write(client, asio::buffer(b)); }
    // Waits for exactly n bytes; if the server closes earlier, the read throws and the test fails.
    Bytes8 receive(std::size_t n) {
        Bytes8 b(n);
        asio::read(client, asio::buffer(b));
        return b;
    }
    // True when the server has closed the connection (and sent nothing more).
    bool closedByServer() {
        std::uint8_t b;
        asio::error_code ec;
        client.read_some(asio::buffer(&b, 1), ec);
        // A reset counts as a close as well, since the system sends one when a socket is closed
        // with unread input. If a byte arrives instead, ec stays clear and the result is false.
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }
    // Data and a close both make the socket readable, so a poll that times out shows that neither
    // came within waitMs.
    bool stillOpen(int waitMs) {
        pollfd p{client.native_handle(), POLLIN, 0};
        return ::poll(&p, 1, waitMs) == 0;
    }
    // Offers only method 2, username and password, and then sends version 1 with the two strings,
    // each after a length byte. The status is left unread so that a test can check for success or
    // failure itself.
    void authenticate(const std::string& user = "vamu", const std::string& password = kPassword) {
        send({5, 1, 2});
        ASSERT_EQ(receive(2), (Bytes8{5, 2}));
        Bytes8 a = {1, static_cast<std::uint8_t>(user.size())};
        a.insert(a.end(), user.begin(), user.end());
        a.push_back(static_cast<std::uint8_t>(password.size()));
        a.insert(a.end(), password.begin(), password.end());
        send(a);
    }
    void authenticated() {
        authenticate();
        ASSERT_EQ(receive(2), (Bytes8{1, 0}));
    }
    Bytes8 boundReply(std::uint8_t code) {
        const auto port = server->acceptor.local_endpoint().port();
        return {5,
                code,
                0,
                1,
                127,
                0,
                0,
                1,
                static_cast<std::uint8_t>(port >> 8),
                static_cast<std::uint8_t>(port)};
    }
    // Asks for a special host name by a CONNECT with address type 3, a name after its length byte,
    // and port 0. Once this succeeds, the connection carries UDP packets in framed form.
    void connectToUdpOverTcp() {
        authenticated();
        const std::string host = kUdpOverTcpHost;
        Bytes8 r = {5, 1, 0, 3, static_cast<std::uint8_t>(host.size())};
        r.insert(r.end(), host.begin(), host.end());
        r.insert(r.end(), {0, 0});
        send(r);
        ASSERT_EQ(receive(10), boundReply(0));
    }

    asio::io_context clientIo;
    asio::ip::tcp::socket client{clientIo};
};
Socks5::Server* Socks5::server = nullptr;

TEST_F(Socks5, WithoutThePasswordMethodNoMethodIsAcceptable) {
    // Method 0 means no authentication; the reply 0xff says that none of the offered methods will
    // do.
    send({5, 1, 0});
    EXPECT_EQ(receive(2), (Bytes8{5, 0xff}));
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, Socks4IsRefused) {
    send({4, 1, 0, 80, 10, 0, 0, 1, 0});
    EXPECT_EQ(receive(8)[1], 0x5b);
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, AnyOtherFirstByteEndsTheConnection) {
    send({6, 1, 2});
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, WrongPasswordFailsAndCloses) {
    authenticate("vamu", kPassword + "!");
    const Bytes8 status = receive(2);
    EXPECT_EQ(status[0], 1);
    EXPECT_NE(status[1], 0);
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, WrongUserFailsAndCloses) {
    authenticate("admin", kPassword);
    EXPECT_NE(receive(2)[1], 0);
    EXPECT_TRUE(closedByServer());
}

// The success reply says only that the request was understood. The dial fails after its 200 ms,
// and the client learns of it by the close.
TEST_F(Socks5, ConnectIsAnsweredBeforeDiallingThenClosesWhenTheDialFails) {
    authenticated();
    send({5, 1, 0, 1, 10, 9, 9, 9, 0, 80});
    EXPECT_EQ(receive(10), boundReply(0));
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, UdpAssociateIsAnsweredThenClosed) {
    authenticated();
    send({5, 3, 0, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(receive(10), boundReply(0));
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, OtherCommandsAreNotSupported) {
    authenticated();
    // Command 2 is BIND, and reply code 7 means that the command is not supported.
    send({5, 2, 0, 1, 10, 0, 0, 1, 0, 80});
    EXPECT_EQ(receive(10), boundReply(7));
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, SilentClientIsDisconnectedAtTheHandshakeDeadline) {
    // One byte is an unfinished greeting, so the server goes on waiting for the rest until the 300
    // ms handshake limit ends the connection.
    send({5});
    EXPECT_TRUE(stillOpen(100));
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, UdpOverTcpEndsWhenIdle) {
    connectToUdpOverTcp();
    send({0, 1, 10, 1, 0, 1, 0, 53});
    EXPECT_TRUE(stillOpen(100));
    EXPECT_TRUE(closedByServer());
}

TEST_F(Socks5, UdpOverTcpCountsDestinationsAndDropsNames) {
    connectToUdpOverTcp();
    send({0, 1, 10, 1, 0, 1, 0, 53});
    // A packet to an IPv4 address: type 0, four address bytes, port 53, a two-byte length of 3 and
    // then the payload.
    auto packetTo = [](std::uint8_t last) {
        return Bytes8{0x00, 10, 1, 0, last, 0, 53, 0, 3, 'a', 'b', 'c'};
    };
    // 70 packets to names are more than the 64 destinations allowed. The connection outlives them,
    // which shows that they are dropped without being counted.
    for (int i = 0; i < 70; ++i) {
        send({0x02, 4, 'n', 'a', 'm', 'e', 0, static_cast<std::uint8_t>(i), 0, 1, 'x'});
    }
    for (std::uint8_t i = 1; i <= 64; ++i) {
        send(packetTo(i));
    }
    // The first address again is no new destination, so the connection stays open with the count
    // at 64; the 65th address is what ends it.
    send(packetTo(1));
    EXPECT_TRUE(stillOpen(50));
    send(packetTo(65));
    EXPECT_TRUE(closedByServer());
}

}  // namespace
}  // namespace vamu::awg
