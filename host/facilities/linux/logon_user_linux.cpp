#include "host/facilities/linux/logon_user_linux.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vamu::host {

uid_t logonUser() {
    if (::geteuid() == 0) {
        if (const char* pk = std::getenv("PKEXEC_UID")) {
            char* end = nullptr;
            const unsigned long uid = std::strtoul(pk, &end, 10);
            if (end != pk && *end == '\0') {
                return static_cast<uid_t>(uid);
            }
        }
    }
    return ::getuid();
}

}  // namespace vamu::host
