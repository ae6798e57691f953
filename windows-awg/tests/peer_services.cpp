/*
 * Plays the servers behind the tunnel: sockets bound inside the peer's namespace are handed to
 * coroutines that echo streams, echo datagrams or answer DNS queries, all on one io_context run by
 * a single thread. The rest is the client side of the tests and blocks its caller: socksLogin
 * opens an authenticated connection, socksConnect then asks for a destination on it, and
 * echoMismatch drives bulk data through the result.
 */
#include "windows-awg/tests/peer_services.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <chrono>

#include "windows-awg/device/crypto.h"
#include "windows-awg/tests/namespace_network.h"

namespace vamu::awg::testing {
namespace {

using asio::use_awaitable;

// Owns its socket. When the client closes, the read throws, which ends the coroutine and closes
// this end too.
asio::awaitable<void> echoStream(asio::ip::tcp::socket s) {
    std::vector<char> buffer(65536);
    try {
        for (;;) {
            const std::size_t n = co_await s.async_read_some(asio::buffer(buffer), use_awaitable);
            co_await asio::async_write(s, asio::buffer(buffer.data(), n), use_awaitable);
        }
    } catch (const std::exception&) {
    }
}

asio::awaitable<void> acceptEcho(asio::ip::tcp::acceptor& a) {
    for (;;) {
        auto s = co_await a.async_accept(use_awaitable);
        asio::co_spawn(a.get_executor(), echoStream(std::move(s)), asio::detached);
    }
}

asio::awaitable<void> echoDatagrams(asio::ip::udp::socket& s) {
    std::vector<char> buffer(65536);
    asio::ip::udp::endpoint from;
    for (;;) {
        const std::size_t n =
            co_await s.async_receive_from(asio::buffer(buffer), from, use_awaitable);
        co_await s.async_send_to(asio::buffer(buffer.data(), n), from, use_awaitable);
    }
}

// Answers A queries for one name with one address; every other name is unknown.
asio::awaitable<void> answerNames(asio::ip::udp::socket& s, std::string name,
                                  asio::ip::address_v4 address) {
    std::vector<std::uint8_t> q(512);
    asio::ip::udp::endpoint from;
    std::vector<std::uint8_t> wire;
    // Writes the name as DNS labels, each behind its length: echo.test becomes 4 echo 4 test, and
    // the zero below ends it, 11 bytes in all. For the last label find returns npos, which min
    // brings back to the end.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        wire.push_back(static_cast<std::uint8_t>(dot - start));
        wire.insert(wire.end(), name.begin() + static_cast<long>(start),
                    name.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    wire.push_back(0);
    for (;;) {
        const std::size_t n = co_await s.async_receive_from(asio::buffer(q), from, use_awaitable);
        // 12 header bytes, the name, then two bytes each for type and class: 27 for echo.test.
        // Shorter datagrams are dropped, so the fixed offsets below stay inside what was received.
        if (n < 12 + wire.size() + 4) {
            continue;
        }
        const std::size_t questionEnd = 12 + wire.size() + 4;
        std::vector<std::uint8_t> r(q.begin(), q.begin() + static_cast<long>(questionEnd));
        // The copied header keeps the query's id, by which the client matches the reply. 0x81 and
        // 0x80 mark a reply without error; 0x83 further down turns it into "no such name".
        r[2] = 0x81;
        r[3] = 0x80;
        // The name must match byte for byte and the type must be 1 (A), so an IPv6 query for the
        // known name is also answered as unknown.
        const bool known =
            std::equal(wire.begin(), wire.end(), q.begin() + 12) && q[12 + wire.size() + 1] == 1;
        if (known) {
            r[7] = 1;
            const auto b = address.to_bytes();
            // c0 0c points back to the name at offset 12. Then come type A, class IN, 60 seconds
            // to live and a length of 4 for the address.
            r.insert(r.end(), {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4});
            r.insert(r.end(), b.begin(), b.end());
        } else {
            r[3] = 0x83;
        }
        co_await s.async_send_to(asio::buffer(r), from, use_awaitable);
    }
}

// The tcp endpoint serves only to build the address for bind, so it does for datagram sockets too.
// The caller owns the returned descriptor.
int boundSocket(const std::string& ns, int type, const std::string& address, unsigned short port) {
    const asio::ip::tcp::endpoint local(asio::ip::make_address(address), port);
    const int fd = socketIn(ns, local.address().is_v4() ? AF_INET : AF_INET6, type);
    if (fd < 0) {
        throw std::runtime_error("no socket in " + ns);
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, local.data(), static_cast<socklen_t>(local.size())) != 0) {
        throw std::runtime_error("bind failed on " + address);
    }
    if (type == SOCK_STREAM) {
        ::listen(fd, 64);
    }
    return fd;
}

}  // namespace

PeerServices::PeerServices(const std::string& ns, const std::string& serviceAddress,
                           const std::string& serviceAddress6, const std::string& dnsAddress,
                           const std::string& knownName) {
    auto tcp6 = std::make_shared<asio::ip::tcp::acceptor>(io_);
    tcp6->assign(asio::ip::tcp::v6(), boundSocket(ns, SOCK_STREAM, serviceAddress6, kTcpEchoPort));
    auto tcp = std::make_shared<asio::ip::tcp::acceptor>(io_);
    tcp->assign(asio::ip::tcp::v4(), boundSocket(ns, SOCK_STREAM, serviceAddress, kTcpEchoPort));
    auto udp = std::make_shared<asio::ip::udp::socket>(io_);
    udp->assign(asio::ip::udp::v4(), boundSocket(ns, SOCK_DGRAM, serviceAddress, kUdpEchoPort));
    auto dns = std::make_shared<asio::ip::udp::socket>(io_);
    dns->assign(asio::ip::udp::v4(), boundSocket(ns, SOCK_DGRAM, dnsAddress, 53));
    // The coroutines hold only references. The completion handler's copy of the shared pointer
    // keeps each socket alive after the constructor returns.
    auto keep = [](auto owner) { return [owner](std::exception_ptr) {}; };
    asio::co_spawn(io_, acceptEcho(*tcp), keep(tcp));
    asio::co_spawn(io_, acceptEcho(*tcp6), keep(tcp6));
    asio::co_spawn(io_, echoDatagrams(*udp), keep(udp));
    asio::co_spawn(io_, answerNames(*dns, knownName, asio::ip::make_address_v4(serviceAddress)),
                   keep(dns));
    // Started last: run would return at once if no coroutine had been spawned yet.
    thread_ = std::thread([this] { io_.run(); });
}

PeerServices::~PeerServices() {
    // The service loops have no end of their own, so without stop the join would hang.
    io_.stop();
    thread_.join();
}

std::string echoMismatch(asio::ip::tcp::socket& stream, std::size_t bytes) {
    std::vector<std::uint8_t> data(bytes), echoed(bytes);
    randomBytes(data);
    // Reading must go on while writing: the service echoes each piece before it reads the next, so
    // with megabytes sent and nobody reading, buffers would fill both ways and each side would
    // wait for the other. A failed write is ignored, since the read then reports the broken
    // stream.
    std::thread writer([&] {
        asio::error_code ignored;
        asio::write(stream, asio::buffer(data), ignored);
    });
    asio::error_code ec;
    asio::read(stream, asio::buffer(echoed), ec);
    writer.join();
    if (ec) {
        return ec.message();
    }
    return echoed == data ? "" : "the echo differs from what was sent";
}

}  // namespace vamu::awg::testing

namespace vamu::awg::testing {

std::unique_ptr<asio::ip::tcp::socket> socksLogin(asio::io_context& io, const std::string& ns,
                                                  std::uint16_t port, const std::string& password,
                                                  int readTimeout) {
    // 500 tries with 10 ms between them wait about 5 s for the listener. Each try takes a new
    // socket, because one whose connect failed cannot be relied on for another.
    for (int attempt = 0; attempt < 500; ++attempt) {
        auto s = std::make_unique<asio::ip::tcp::socket>(io);
        s->assign(asio::ip::tcp::v4(), socketIn(ns, AF_INET, SOCK_STREAM));
        timeval tv{readTimeout, 0};
        ::setsockopt(s->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        asio::error_code ec;
        s->connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        s->set_option(asio::ip::tcp::no_delay(true));
        // Greeting and login go out in one write: version 5, one method, method 2 (name and
        // password), then version 1 and both texts behind one-byte lengths, which limits the
        // password to 255 bytes.
        std::vector<std::uint8_t> hello = {5,   1,   2,   1,   4,
                                           'v', 'a', 'm', 'u', std::uint8_t(password.size())};
        hello.insert(hello.end(), password.begin(), password.end());
        asio::write(*s, asio::buffer(hello));
        // The method chosen, then the authentication's status.
        std::vector<std::uint8_t> answer(4);
        asio::read(*s, asio::buffer(answer));
        EXPECT_EQ(answer, (std::vector<std::uint8_t>{5, 2, 1, 0}));
        return s;
    }
    ADD_FAILURE() << "SOCKS5 port never opened";
    return nullptr;
}

void socksConnect(asio::ip::tcp::socket& socket, const std::vector<std::uint8_t>& address,
                  std::uint16_t port) {
    std::vector<std::uint8_t> request = {5, 1, 0};
    request.insert(request.end(), address.begin(), address.end());
    // High byte first: 8080 goes out as 0x1f, 0x90.
    request.push_back(static_cast<std::uint8_t>(port >> 8));
    request.push_back(static_cast<std::uint8_t>(port));
    asio::write(socket, asio::buffer(request));
    // The reply carries the listener's IPv4 address.
    std::vector<std::uint8_t> reply(10);
    asio::read(socket, asio::buffer(reply));
    EXPECT_EQ(reply[1], 0) << "CONNECT";
}

}  // namespace vamu::awg::testing
