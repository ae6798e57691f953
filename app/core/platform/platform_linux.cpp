#include <cerrno>

#include "app/core/platform/platform.h"

namespace vamu::platform {

const char* executableSuffix() {
    return "";
}

std::string curlProgram() {
    return "/usr/bin/curl";
}

const char* nullDevice() {
    return "/dev/null";
}

SocketErrorCodes socketErrorCodes() {
    return {ENETDOWN, ENETUNREACH, ENOTCONN, EHOSTUNREACH};
}

// Desktops say it through Qt's palette, which the theme reads itself.
std::optional<bool> appsUseDarkTheme() {
    return std::nullopt;
}

}  // namespace vamu::platform
