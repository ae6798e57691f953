/*
 * Searches the argument list for switches and checks byte strings for well-formed UTF-8. Both
 * functions are pure and keep no state.
 */
#include "host/facilities/command_line.h"

#include <cstdint>

namespace vamu::host {

// Arguments are joined with single spaces and searched as one text, so a switch also counts inside
// a longer argument.
bool commandLineHas(const std::vector<std::string>& arguments, std::string_view sw) {
    std::string line;
    for (const auto& a : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += a;
    }
    return line.find(sw) != std::string::npos;
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // For example, E2 82 AC has two continuation bytes, and cp grows from 0x2 to 0x82 to
        // 0x20AC.
        int extra = 0;
        std::uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end never
        // indexes past the text.
        if (i + static_cast<std::size_t>(extra) >= s.size()) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by extra, the smallest code point that needs that length: C0 80 decodes to 0,
        // below 0x80, and is refused as overlong.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

}  // namespace vamu::host
