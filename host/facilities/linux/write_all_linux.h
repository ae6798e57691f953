#pragma once
// A whole buffer written to a file, resumed after a signal or a short write; the facilities
// that keep a file sync it after this.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vamu::host {

inline bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, in, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        in += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vamu::host
