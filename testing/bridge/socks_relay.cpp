/*
 * Runs a small SOCKS5 server in which each accepted client gets a detached thread that goes
 * through login, dialling and relaying in that order. Login must consume exactly its own bytes,
 * because dialling reads the request from the same stream straight after it. Dialling yields a
 * connected outgoing socket or -1, and the client's thread closes both sockets at the end.
 * Timeouts bound the handshake and the connect, and are lifted before relaying so that idle
 * connections survive.
 */
#include "testing/bridge/socks_relay.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/socket_io.h"

namespace vamu::stand_in {
namespace {

using Bytes = std::vector<std::uint8_t>;
using vamu::testing::readAll;
using vamu::testing::writeAll;

// Zero seconds removes the limit again, so calls on the socket block for as long as they need.
void setTimeouts(int fd, int seconds) {
    timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void reply(int fd, std::uint8_t status) {
    const std::uint8_t answer[10] = {5, status, 0, 1, 0, 0, 0, 0, 0, 0};
    writeAll(fd, answer, sizeof answer);
}

bool login(int fd, const BridgeSettings& settings) {
    std::uint8_t head[2];
    if (!readAll(fd, head, 2) || head[0] != 5) {
        return false;
    }
    // The count is one byte, so at most 255 methods follow. All are read even if the wanted one
    // comes first, or the leftovers would be taken for the login message.
    Bytes methods(head[1]);
    if (!readAll(fd, methods.data(), methods.size())) {
        return false;
    }
    bool password = false;
    for (const std::uint8_t m : methods) {
        password = password || m == 2;
    }
    // 0xff tells the client that none of its methods is acceptable; the connection then ends
    // without a login.
    const std::uint8_t chosen[2] = {5, static_cast<std::uint8_t>(password ? 2 : 0xff)};
    if (!writeAll(fd, chosen, 2) || !password) {
        return false;
    }
    // The login message carries its own version number, 1, rather than the 5 of the surrounding
    // protocol.
    std::uint8_t version = 0, length = 0;
    if (!readAll(fd, &version, 1) || version != 1 || !readAll(fd, &length, 1)) {
        return false;
    }
    // The length byte is reused: it sizes the user name first, then is overwritten with the
    // password's length. A zero length gives an empty string, which cannot match.
    std::string user(length, '\0');
    if (!readAll(fd, user.data(), length) || !readAll(fd, &length, 1)) {
        return false;
    }
    std::string pass(length, '\0');
    if (!readAll(fd, pass.data(), length)) {
        return false;
    }
    const bool ok = user == "vamu" && pass == settings.password;
    const std::uint8_t status[2] = {1, static_cast<std::uint8_t>(ok ? 0 : 1)};
    writeAll(fd, status, 2);
    return ok;
}

// The destination of a CONNECT as a resolved address; -1 on a request this bridge refuses.
int dial(int fd, const BridgeSettings& settings) {
    // On success the caller owns the returned socket and must close it. A request cut short by a
    // failed read gets no answer, while a refusal after a complete header is answered with a
    // status code first.
    std::uint8_t head[4];
    if (!readAll(fd, head, 4) || head[0] != 5) {
        return -1;
    }
    if (head[1] != 1) {
        reply(fd, 7);
        return -1;
    }
    sockaddr_storage target{};
    socklen_t targetSize = 0;
    if (head[3] == 1 || head[3] == 4) {
        const bool v4 = head[3] == 1;
        std::uint8_t address[16];
        // The two port bytes are stored as they arrive, already in network order, so they go into
        // the address without htons. Bytes 0x01 0xBB mean port 443 on any host.
        std::uint16_t port = 0;
        if (!readAll(fd, address, v4 ? 4 : 16) || !readAll(fd, &port, 2)) {
            return -1;
        }
        if (v4) {
            auto* in = reinterpret_cast<sockaddr_in*>(&target);
            in->sin_family = AF_INET;
            std::memcpy(&in->sin_addr, address, 4);
            in->sin_port = port;
            targetSize = sizeof(sockaddr_in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&target);
            in6->sin6_family = AF_INET6;
            std::memcpy(&in6->sin6_addr, address, 16);
            in6->sin6_port = port;
            targetSize = sizeof(sockaddr_in6);
        }
    } else if (head[3] == 3) {
        std::uint8_t length = 0;
        std::uint16_t port = 0;
        if (!readAll(fd, &length, 1)) {
            return -1;
        }
        std::string name(length, '\0');
        if (!readAll(fd, name.data(), length) || !readAll(fd, &port, 2)) {
            return -1;
        }
        addrinfo hints{};
        // Names resolve to IPv4 only, which is what makes the sockaddr_in cast below valid. No
        // service is passed to the lookup, so the port has to be filled in afterwards.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
            reply(fd, 4);
            return -1;
        }
        // The result is copied out because the list is freed before the connect.
        std::memcpy(&target, found->ai_addr, found->ai_addrlen);
        targetSize = found->ai_addrlen;
        reinterpret_cast<sockaddr_in*>(&target)->sin_port = port;
        ::freeaddrinfo(found);
    } else {
        reply(fd, 8);
        return -1;
    }
    const int out = ::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // What the real bridge's "sockopt.interface" does: the route is looked up on that interface
    // alone, whatever the routing table would choose otherwise.
    if (out < 0 || ::setsockopt(out, SOL_SOCKET, SO_BINDTODEVICE, settings.interface.c_str(),
                                static_cast<socklen_t>(settings.interface.size())) != 0) {
        if (out >= 0) {
            ::close(out);
        }
        reply(fd, 1);
        return -1;
    }
    // On Linux the send timeout also limits a blocking connect, so an unreachable destination
    // fails after about five seconds. Every connect failure, a timeout included, is reported as
    // status 5.
    setTimeouts(out, 5);
    if (::connect(out, reinterpret_cast<sockaddr*>(&target), targetSize) != 0) {
        ::close(out);
        reply(fd, 5);
        return -1;
    }
    setTimeouts(out, 0);
    // Success is reported only once the connection stands, so the client's first payload bytes
    // have somewhere to go.
    reply(fd, 0);
    return out;
}

void relay(int a, int b) {
    std::uint8_t buffer[16384];
    pollfd both[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (::poll(both, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors are let through to recv on purpose: it returns zero or less for
            // a closed or broken socket, which ends the loop.
            if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const ssize_t got = ::recv(both[i].fd, buffer, sizeof buffer, 0);
            // With two entries, 1 - i is the other side: data from index 0 goes to index 1 and
            // back. The end of either side ends both directions.
            if (got <= 0 || !writeAll(both[1 - i].fd, buffer, static_cast<std::size_t>(got))) {
                return;
            }
        }
    }
}

void serveOne(int client, BridgeSettings settings) {
    // The limit applies to each blocking read or write, not to the handshake as a whole, and keeps
    // a silent client from holding its thread for ever.
    setTimeouts(client, 10);
    if (login(client, settings)) {
        const int out = dial(client, settings);
        if (out >= 0) {
            setTimeouts(client, 0);
            relay(client, out);
            ::close(out);
        }
    }
    ::close(client);
}

}  // namespace

void serveSocks(int listener, const BridgeSettings& settings) {
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            // The thread gets its own copy of the settings, so it does not depend on the caller's
            // reference.
            std::thread(serveOne, client, settings).detach();
        }
    }
}

}  // namespace vamu::stand_in
