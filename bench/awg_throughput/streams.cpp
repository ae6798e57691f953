// The benchmark's side of the streams: a bulk server in the peer's namespace, and clients that
// reach it through SOCKS5 or straight through a tun device.
#include "bench/awg_throughput/streams.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "windows-awg/tests/namespace_network.h"

namespace vamu::awg::bench {

using namespace vamu::awg::testing;

// Moves bulk data or single bytes over TCP streams and times them. A client gets a descriptor from
// connectedSocket, directly or by way of the SOCKS5 handshake in socksTo, and passes it to one of
// the timing functions, which open with the request built by sendRequest. At the other end
// serveBulk gives an accepted stream its own thread and picks a loop by the command letter. A
// stream carries one request, and the two ends share no state beyond that nine-byte header.
std::string base64(const Key& k) {
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(out, sizeof out, k.data(), k.size(), sodium_base64_VARIANT_ORIGINAL);
    return out;
}

// 'D' + 8-byte length: the server sends that many bytes. 'U' + length: it reads them, then
// answers one byte.
void serveBulk(int listener) {
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) {
            // A failed accept, for instance on a closed listener, is the only way out of the loop;
            // streams already accepted go on in their own threads.
            return;
        }
        // The descriptor is captured by value because the detached thread outlives this pass of
        // the loop. The thread owns it from here and closes it.
        std::thread([c] {
            std::vector<char> buffer(1 << 16, 'x');
            char command = 0;
            std::uint64_t length = 0;
            if (readAll(c, &command, 1) && readAll(c, &length, 8) && command == 'E') {
                // Echo one byte at a time: the round trip of a small message.
                for (std::uint64_t i = 0; i < length && readAll(c, buffer.data(), 1); ++i) {
                    if (!writeAll(c, buffer.data(), 1)) {
                        break;
                    }
                }
            } else if (command == 'D' || command == 'U') {
                for (std::uint64_t done = 0; done < length;) {
                    // The last piece is cut to what remains, so the stream carries exactly length
                    // bytes: 100,000 go as 65,536 and then 34,464.
                    const std::size_t n = std::min<std::uint64_t>(buffer.size(), length - done);
                    const bool ok = command == 'D' ? writeAll(c, buffer.data(), n)
                                                   : readAll(c, buffer.data(), n);
                    if (!ok) {
                        break;
                    }
                    done += n;
                }
                if (command == 'U') {
                    writeAll(c, "k", 1);
                }
            }
            ::close(c);
        }).detach();
    }
}

bool sendRequest(int fd, char command, std::uint64_t argument) {
    char request[9] = {command};
    // The argument is copied in host byte order and serveBulk reads it back the same way, so both
    // ends must have the same endianness. One command byte plus eight argument bytes fill the
    // array.
    std::memcpy(request + 1, &argument, sizeof argument);
    return writeAll(fd, request, sizeof request);
}

// Returns a connected IPv4 stream that the caller must close, or -1. The receive timeout is set
// after connect, so it bounds later reads and not the connection attempt itself.
int connectedSocket(const std::string& ns, const std::string& address, std::uint16_t port) {
    const int fd = socketIn(ns, AF_INET, SOCK_STREAM);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    // A stream that stalls fails its figure instead of holding the whole run: one of 1,000
    // concurrent CONNECTs once waited for ten minutes for a byte that never came.
    const timeval stall{kStallSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
    return fd;
}

int socksTo(const std::string& ns, const std::string& address, std::uint16_t port,
            std::uint16_t socksPort) {
    // Only a refused or failed connection is retried, which gives a listener that is still
    // starting about 5 s (500 waits of 10 ms). Once connected, a failed handshake returns -1 at
    // once.
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = connectedSocket(ns, "127.0.0.1", socksPort);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Greeting, login and CONNECT go out in one write without waiting for the replies between
        // them. The greeting offers one method, 2 (user name and password); the login follows with
        // its own version 1 and a length before each text, so the password must fit a one-byte
        // length.
        std::vector<std::uint8_t> m = {
            5, 1, 2, 1, 4, 'v', 'a', 'm', 'u', static_cast<std::uint8_t>(kPassword.size())};
        m.insert(m.end(), kPassword.begin(), kPassword.end());
        in_addr a{};
        ::inet_pton(AF_INET, address.c_str(), &a);
        const auto* ab = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
        // CONNECT to an IPv4 address (type 1). The address bytes are already in network order; the
        // port is split high byte first, so 5001 becomes 19, 137.
        m.insert(m.end(), {5, 1, 0, 1, ab[0], ab[1], ab[2], ab[3],
                           static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)});
        // Two bytes answer the greeting, two the login and ten the CONNECT. The CONNECT answer
        // therefore starts at index 4, and its result code, where 0 means success, is at index 5.
        // Reading exactly 14 bytes leaves the stream at the first byte of payload.
        std::uint8_t reply[4 + 10];
        if (writeAll(fd, m.data(), m.size()) && readAll(fd, reply, sizeof reply) && reply[5] == 0) {
            return fd;
        }
        ::close(fd);
        return -1;
    }
    return -1;
}

// Mean round trip of one-byte messages on an open stream, in microseconds.
double roundTrip(int fd, std::uint64_t count) {
    // The check for a negative descriptor lets a caller pass the result of socksTo straight in.
    if (fd < 0 || !sendRequest(fd, 'E', count)) {
        return -1;
    }
    // Without this option Nagle's algorithm could hold a small write back until earlier data is
    // acknowledged, and the figure would include that wait.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto start = std::chrono::steady_clock::now();
    char b = 'r';
    for (std::uint64_t i = 0; i < count; ++i) {
        // One byte is in flight at a time, so the total time divided by count is the mean: 1,000
        // trips in 250 ms give 250 microseconds. A count of zero has no mean.
        if (!writeAll(fd, &b, 1) || !readAll(fd, &b, 1)) {
            return -1;
        }
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return us / count;
}

// Megabits per second of one transfer on an open stream, or a negative value on failure.
double transfer(int fd, char command, std::uint64_t bytes) {
    // The clock starts before the request is sent, so the rate includes the request's own trip.
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(1 << 16, 'y');
    bool ok = sendRequest(fd, command, bytes);
    for (std::uint64_t done = 0; ok && done < bytes;) {
        const std::size_t n = std::min<std::uint64_t>(buffer.size(), bytes - done);
        ok = command == 'D' ? readAll(fd, buffer.data(), n) : writeAll(fd, buffer.data(), n);
        done += n;
    }
    char ack;
    // An upload's last write returns once the kernel has taken the data. Waiting for the server's
    // byte extends the timing until the server has read it.
    if (ok && command == 'U') {
        ok = readAll(fd, &ack, 1);
    }
    ::close(fd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Bytes to megabits per second: 100,000,000 bytes in 2 s give 400.
    return ok ? bytes * 8 / seconds / 1e6 : -1;
}

double transferTimeline(int fd, std::uint64_t bytes) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(1 << 16);
    const std::uint64_t marks[] = {1, 64 << 10, 1 << 20, 16 << 20, bytes};
    std::size_t mark = 0;
    std::uint64_t done = 0;
    bool ok = sendRequest(fd, 'D', bytes);
    while (ok && done < bytes) {
        // A plain recv returns whatever has arrived, so the first byte can be timed without
        // waiting for a full buffer. Zero (the peer closed) and a negative result (an error or the
        // receive timeout) both end the download as failed.
        const ssize_t r = ::recv(fd, buffer.data(), buffer.size(), 0);
        ok = r > 0;
        done += ok ? static_cast<std::uint64_t>(r) : 0;
        // One receive can pass several marks: a first read of 65,536 bytes prints both the 1 B and
        // the 64 KiB mark. The index only moves forward, so a mark is printed at most once.
        for (; mark < std::size(marks) && done >= marks[mark]; ++mark) {
            std::printf(
                " %llu B at %.2f ms", static_cast<unsigned long long>(marks[mark]),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::printf("\n");
    ::close(fd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? bytes * 8 / seconds / 1e6 : -1;
}

}  // namespace vamu::awg::bench
