// libFuzzer target: the configuration as the program reads it. The bytes are standard input:
// the 65,536-byte limit, the document, its validation, then the settings text it carries,
// mapped to an exit code. What the program relies on after each step is checked, so a parser
// that lets a wrong value through fails here, not only one that crashes.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "windows-awg/config.h"
#include "windows-awg/exit_codes.h"
#include "windows-awg/settings.h"

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    vamu::awg::HelperConfig config;
    try {
        const std::string text = vamu::awg::readLimited(in);
        require(text.size() <= vamu::awg::kConfigLimit);
        config = vamu::awg::decodeConfig(text);
        vamu::awg::validateConfig(config);
    } catch (const vamu::awg::ConfigError&) {
        return 0;
    }
    require(config.password.size() >= 24 && config.port >= 1024 && !config.addresses.empty() &&
            config.mtu >= 576 && config.mtu <= 9000);
    try {
        const vamu::awg::DeviceSettings settings = vamu::awg::parseSettings(config.settings);
        for (const auto& peer : settings.peers) {
            for (const auto& allowed : peer.allowedIps) {
                require(allowed.prefix <= (allowed.address.is_v4() ? 32u : 128u));
            }
        }
    } catch (const vamu::awg::SettingsError& e) {
        const int code = vamu::awg::exitCodeForSettingsError(e.what());
        require(code == vamu::awg::kExitSettingsRejected || (code >= 10 && code <= 25));
    }
    return 0;
}
