/*
 * Maps an error text to an exit code by case-sensitive substring search.
 */
#include "windows-awg/exit_codes.h"

#include <array>

namespace vamu::awg {

int exitCodeForSettingsError(std::string_view errorText) {
    static constexpr std::array<std::string_view, 16> kKeywords = {
        "private",         "public",   "invalid", "padding",   "header", "junk", "random trailers",
        "disable cookies", "endpoint", "time",    "handshake", "s1",     "s2",   "i1",
        "unknown",         "parse"};
    // List order decides, not position in the text: one holding both "i1" and "invalid" gives 12,
    // not 23.
    for (std::size_t i = 0; i < kKeywords.size(); ++i) {
        if (errorText.find(kKeywords[i]) != std::string_view::npos) {
            return 10 + static_cast<int>(i);
        }
    }
    return kExitSettingsRejected;
}

}  // namespace vamu::awg
