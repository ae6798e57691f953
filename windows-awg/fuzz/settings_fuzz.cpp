// libFuzzer target: the settings text, the signature-packet language and the input document.
#include <cstdint>
#include <string>

#include "windows-awg/config.h"
#include "windows-awg/exit_codes.h"
#include "windows-awg/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        vamu::awg::parseSettings(text);
    } catch (const vamu::awg::SettingsError& e) {
        vamu::awg::exitCodeForSettingsError(e.what());
    }
    try {
        vamu::awg::parseTagPacket("i1", text).generate(1, 2);
    } catch (const vamu::awg::SettingsError&) {
    }
    try {
        vamu::awg::validateConfig(vamu::awg::decodeConfig(text));
    } catch (const vamu::awg::ConfigError&) {
    }
    return 0;
}
