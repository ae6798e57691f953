// libFuzzer target: an AmneziaWG configuration as the service sends it, read and turned into
// what vamu-awg is given: the endpoint, the device's settings text and the input document. The
// settings text is a line protocol of vamu-awg's, so no value from the service may add a line
// or a key of its own to it.
// fuzz-source: app/features/windows/windows_tunnel/engine/awg_config.cpp
// fuzz-source: app/features/windows/windows_tunnel/engine/profile_text.cpp
// fuzz-source: app/features/windows/windows_tunnel/engine/profile_uri.cpp
// fuzz-seeds: fuzz/seeds/awg_profile

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/awg_config.h"

using namespace vamu::tunnel;

namespace {

// Every line "key=value" with a key of lower-case letters, digits and underscores, then one
// blank line.
void checkSettings(const std::string& settings) {
    if (settings.size() < 2 || settings.substr(settings.size() - 2) != "\n\n") {
        std::abort();
    }
    std::string_view rest(settings.data(), settings.size() - 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == 0 || equals == std::string_view::npos) {
            std::abort();
        }
        for (char c : line.substr(0, equals)) {
            if (!(std::islower(static_cast<unsigned char>(c)) ||
                  std::isdigit(static_cast<unsigned char>(c)) || c == '_')) {
                std::abort();
            }
        }
        if (line.find('\r') != std::string_view::npos) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const AwgConfig config = parseAwgConfig(text);
        awgIPv4Only(config);
        const AwgEndpoint endpoint = awgEndpoint(config);
        if (endpoint.port <= 0 || endpoint.port > 65535) {
            std::abort();
        }
        const std::string settings = awgSettings(config, "192.0.2.1", endpoint.port);
        checkSettings(settings);
        const auto input = awgInput(config, 1080, "secret", settings);
        if (!input.is_object() || input.at("Settings") != settings) {
            std::abort();
        }
    } catch (const vamu::FormatError&) {
    }
    return 0;
}
