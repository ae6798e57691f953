#pragma once
// Hexadecimal text for digests, keys and escapes: one spelling (lower case) written, either case
// read.

#include <cstddef>
#include <string>
#include <string_view>

namespace vamu {

// The value of one hexadecimal digit, or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// `size` bytes as lower-case hexadecimal, high half of each byte first.
inline std::string lowerHex(const void* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[b[i] >> 4]);
        hex.push_back(kDigits[b[i] & 0x0f]);
    }
    return hex;
}
inline std::string lowerHex(std::string_view bytes) {
    return lowerHex(bytes.data(), bytes.size());
}

}  // namespace vamu
