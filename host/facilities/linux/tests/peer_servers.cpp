#include "host/facilities/linux/tests/peer_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vamu::host::testing {
namespace {

// The peer is one veth hop away: it answers in well under a millisecond, and a refused flow is
// dropped silently, so this bounds every refused attempt.
constexpr int kAnswerWaitMs = 400;

int listenOn(int type, std::uint16_t port) {
    const int fd = ::socket(AF_INET6, type | SOCK_CLOEXEC, 0);
    const int off = 0;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_any;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << port;
    if (type == SOCK_STREAM) {
        ::listen(fd, 16);
    }
    return fd;
}

// Fills a socket address from a dotted IPv4 or an IPv6 text.
socklen_t addressOf(const char* text, std::uint16_t port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof(out));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (::inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return sizeof(sockaddr_in);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    ::inet_pton(AF_INET6, text, &v6->sin6_addr);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    return sizeof(sockaddr_in6);
}

bool waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kAnswerWaitMs) == 1;
}

}  // namespace

PeerServers::PeerServers(const Netns& ns) {
    inside(ns, [&] {
        sockets_ = {listenOn(SOCK_STREAM, kHttpPort), listenOn(SOCK_DGRAM, kTftpPort),
                    listenOn(SOCK_DGRAM, kEchoPort), listenOn(SOCK_DGRAM, kDnsPort),
                    listenOn(SOCK_DGRAM, kDhcpServerPort)};
        return 0;
    });
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    int ready[2];
    EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    thread_ = std::thread([this, signal = ready[1]] { serve(signal); });
    // Tests fork processes that play the host. A thread still starting up may hold the
    // allocator's lock at that moment, which the child would then wait for forever; once the
    // thread has reached its loop it allocates nothing.
    char byte;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
}

PeerServers::~PeerServers() {
    ::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : sockets_) {
        ::close(fd);
    }
    ::close(stop_[0]);
    ::close(stop_[1]);
}

void PeerServers::serve(int ready) {
    std::vector<pollfd> polls;
    for (int fd : sockets_) {
        polls.push_back({fd, POLLIN, 0});
    }
    polls.push_back({stop_[0], POLLIN, 0});
    ::write(ready, "r", 1);
    for (;;) {
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            continue;
        }
        if (polls.back().revents) {
            return;
        }
        if (polls[0].revents) {
            const int client = ::accept4(sockets_[0], nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                char request[1024];
                if (waitReadable(client)) {
                    ::recv(client, request, sizeof(request), 0);
                }
                const char answer[] = "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n";
                ::send(client, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
                ::close(client);
            }
        }
        for (std::size_t i = 1; i < sockets_.size(); ++i) {
            if (!polls[i].revents) {
                continue;
            }
            char datagram[1500];
            sockaddr_storage from{};
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(sockets_[i], datagram, sizeof(datagram), 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 2) {
                continue;
            }
            if (i == 1) {
                // A read request gets block 1 of a 5-byte file; later packets are the ACKs.
                if (datagram[1] != 1) {
                    continue;
                }
                const char data[] = {0, 3, 0, 1, 'h', 'e', 'l', 'l', 'o'};
                ::sendto(sockets_[i], data, sizeof(data), 0, reinterpret_cast<sockaddr*>(&from),
                         length);
            } else {
                ::sendto(sockets_[i], datagram, static_cast<std::size_t>(n), 0,
                         reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    }
}

bool tcpConnects(const char* address, std::uint16_t port, const char* source) {
    sockaddr_storage to{};
    const socklen_t length = addressOf(address, port, to);
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (source) {
        // Free binding, as any program may: the source need not be assigned here.
        const int on = 1;
        if (to.ss_family == AF_INET) {
            ::setsockopt(fd, IPPROTO_IP, IP_FREEBIND, &on, sizeof(on));
        } else {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_FREEBIND, &on, sizeof(on));
        }
        sockaddr_storage from{};
        const socklen_t fromLength = addressOf(source, 0, from);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), fromLength) != 0) {
            ::close(fd);
            return false;
        }
    }
    bool connected = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), length) == 0 || errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t n = sizeof(error);
        connected = ::poll(&p, 1, kAnswerWaitMs) == 1 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

bool udpEchoes(const char* address, std::uint16_t port, std::uint16_t localPort) {
    sockaddr_storage to{};
    const socklen_t length = addressOf(address, port, to);
    const int fd = ::socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (localPort != 0) {
        sockaddr_storage from{};
        const socklen_t fromLength =
            addressOf(to.ss_family == AF_INET ? "0.0.0.0" : "::", localPort, from);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), fromLength) != 0) {
            ::close(fd);
            return false;
        }
    }
    // A datagram may be lost while a fresh link still resolves its neighbour, so the probe is
    // sent again as any UDP client would; a refused exchange stays silent every time.
    const char probe[] = "probe";
    bool echoed = false;
    for (int attempt = 0; attempt < 3 && !echoed; ++attempt) {
        if (::sendto(fd, probe, sizeof(probe), 0, reinterpret_cast<sockaddr*>(&to), length) ==
                static_cast<ssize_t>(sizeof(probe)) &&
            waitReadable(fd)) {
            char answer[16];
            echoed = ::recv(fd, answer, sizeof(answer), 0) == static_cast<ssize_t>(sizeof(probe));
        }
    }
    ::close(fd);
    return echoed;
}

}  // namespace vamu::host::testing
