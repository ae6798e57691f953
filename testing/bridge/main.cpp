// A stand-in for the Reality bridge vamu-xray in tests and the demo (see README.md): it checks
// the document it is given, then serves SOCKS5 on the document's loopback port and carries each
// connection out bound to the document's interface. It speaks no VLESS and no Reality.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "testing/bridge/bridge_document.h"
#include "testing/bridge/socks_relay.h"

namespace {

int envInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' ? static_cast<int>(value) : fallback;
}

int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "run") != 0 || std::strcmp(argv[2], "-c") != 0 ||
        std::strcmp(argv[3], "stdin:") != 0) {
        std::fprintf(stderr, "usage: vamu-xray run -c stdin:\n");
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    std::string reason;
    const auto settings = vamu::stand_in::checkBridgeDocument(document, reason);
    if (!settings) {
        std::fprintf(stderr, "vamu-xray stand-in: refused document: %s\n", reason.c_str());
        return 1;
    }
    if (const int exitAfter = envInt("VAMU_FAKE_XRAY_EXIT_AFTER_MS", -1); exitAfter >= 0) {
        const int code = envInt("VAMU_FAKE_XRAY_EXIT_CODE", 1);
        std::thread([exitAfter, code] {
            std::this_thread::sleep_for(std::chrono::milliseconds(exitAfter));
            std::_Exit(code);
        }).detach();
    }
    const int delay = envInt("VAMU_FAKE_XRAY_LISTEN_DELAY_MS", 0);
    if (delay < 0) {
        // Never opens its port: the client's wait must give up on its own.
        for (;;) {
            ::pause();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const int listener = listenOn(settings->port);
    if (listener < 0) {
        std::fprintf(stderr, "vamu-xray stand-in: cannot listen on 127.0.0.1:%d\n", settings->port);
        return 3;
    }
    vamu::stand_in::serveSocks(listener, *settings);
}
