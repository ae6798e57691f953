// libFuzzer target: the settings text and the signature-packet language on their own (the
// document that carries them is config_fuzz).
#include <cstdint>
#include <string>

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
    return 0;
}
