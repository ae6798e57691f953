/*
 * Finds the running program's own path through the kernel's /proc/self/exe link.
 */
#include <limits.h>
#include <unistd.h>

#include "host/facilities/executable.h"

namespace vamu::host {

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    // readlink cuts silently, so a full buffer may hold a truncated path.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buffer)) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace vamu::host
