/*
 * Decodes the text forms found in profiles: percent-escapes, base64, UTF-8 and decimal numbers.
 * Base64 input passes through the percent decoder first. Both of these return raw bytes, so
 * checking for UTF-8 is a separate step for the caller. Malformed text raises FormatError, except
 * in the two functions that answer with a bool.
 */
#include "app/features/windows/windows_tunnel/engine/profile_text.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "app/core/errors/failure.h"
#include "app/core/utils/hex.h"

namespace vamu::tunnel {
namespace {

// Maps each byte to its 6-bit value at compile time. Bytes outside the alphabet hold -1, because 0
// is already the value of 'A'.
constexpr std::array<int, 256> base64Values() {
    std::array<int, 256> values{};
    for (int& v : values) {
        v = -1;
    }
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    values['-'] = 62;
    values['_'] = 63;
    return values;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, "%4" does not.
        if (i + 2 >= text.size()) {
            throw FormatError();
        }
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            throw FormatError();
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string lenientBase64(std::string_view text) {
    static constexpr std::array<int, 256> values = base64Values();
    // Escapes go first so that "%3D" is already "=" when the padding is counted. A "+" has to
    // survive this step, being a base64 digit itself.
    const std::string plain = percentDecode(text);
    std::string_view data = plain;
    // The check below lets "QQ" carry up to two "=", "QUI" one, and a full group none. A single
    // leftover character holds only 6 bits, too few for a byte.
    std::size_t padding = 0;
    while (!data.empty() && data.back() == '=') {
        data.remove_suffix(1);
        ++padding;
    }
    // Padding, written or not, can only complete the last group of four.
    if (data.size() % 4 == 1 || padding > (4 - data.size() % 4) % 4) {
        throw FormatError();
    }
    std::string out;
    out.reserve(data.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : data) {
        const int v = values[static_cast<unsigned char>(c)];
        if (v < 0) {
            throw FormatError();
        }
        // Each character adds 6 bits and a byte leaves once 8 are waiting. "QQ" is 16, 16: bits
        // become 1040 with count 12, and 1040 >> 4 gives 65, "A". The 4 bits left over are
        // dropped.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Reads the length from the lead byte, then gathers the code point from the following bytes to
// check its range. E2 82 AC goes 0x2, 0x82, 0x20AC. The lead bytes C0 and C1 could only start
// overlong forms and F5 upwards would pass U+10FFFF, so they fall through to false.
bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string requireUtf8(std::string bytes) {
    if (!isUtf8(bytes)) {
        throw FormatError();
    }
    return bytes;
}

// from_chars takes a "-" but no "+", so the plus is removed by hand and "+-5" is refused. When
// this returns false, `value` may still have changed: "80x" leaves 80 in it.
bool parseDecimal(std::string_view text, long long& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow shows up as an error, trailing text as an early end.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace vamu::tunnel
