#pragma once
// What differs between Windows and Linux inside the app library, in one place: the names of
// executables, the system's tools, the null device, the socket error codes that mean "no
// network" and the system's light or dark setting. One file per platform, chosen by the build;
// the Windows one calls Win32 without Qt, so it is cross-compiled with the host's Win32 code.

#include <optional>
#include <string>

namespace vamu::platform {

// ".exe" on Windows, nothing elsewhere.
const char* executableSuffix();

// The system's curl: "%SystemRoot%\System32\curl.exe" on Windows, /usr/bin/curl on Linux.
std::string curlProgram();

// The null device as a file argument ("NUL" on Windows).
const char* nullDevice();

// The socket error codes of the platform (WSAE... on Windows, errno values elsewhere).
struct SocketErrorCodes {
    int networkDown, networkUnreachable, notConnected, hostUnreachable;
};
SocketErrorCodes socketErrorCodes();

// Whether the user asks apps to be dark (Windows' "AppsUseLightTheme" is 0); nothing where the
// system has no such setting or it cannot be read.
std::optional<bool> appsUseDarkTheme();

}  // namespace vamu::platform
