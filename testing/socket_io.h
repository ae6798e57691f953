#pragma once
// Whole-buffer reads and writes on a blocking stream socket, for the stand-ins and benchmarks
// that speak a protocol a few bytes at a time.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace vamu::testing {

// Sends all `size` bytes; false once the peer is gone or the socket fails.
inline bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, in, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        in += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Receives exactly `size` bytes; false at the end of the stream, on a failure or when the
// socket's receive time-out passes first.
inline bool readAll(int fd, void* data, std::size_t size) {
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, out, size, 0);
        if (got <= 0) {
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace vamu::testing
