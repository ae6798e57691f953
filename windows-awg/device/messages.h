// Wire layout of the four WireGuard messages (all integers little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vamu::awg {

enum class MessageKind { initiation = 0, response = 1, cookieReply = 2, data = 3 };

constexpr std::size_t kInitiationSize = 148;
constexpr std::size_t kResponseSize = 92;
constexpr std::size_t kCookieReplySize = 64;
constexpr std::size_t kDataHeaderSize = 16;
// The header plus the 16-byte tag of an empty payload: 32 bytes, just enough for the header mask,
// which is computed from bytes 16 to 31.
constexpr std::size_t kMinDataSize = kDataHeaderSize + 16;

namespace initiation {
// The 32-byte static key and its 16-byte tag fill 40 to 88.
constexpr std::size_t sender = 4, ephemeral = 8, encryptedStatic = 40, encryptedTimestamp = 88,
                      mac1 = 116, mac2 = 132;
}
namespace response {
constexpr std::size_t sender = 4, receiver = 8, ephemeral = 12, encryptedNothing = 44, mac1 = 60,
                      mac2 = 76;
}
namespace cookieReply {
constexpr std::size_t receiver = 4, nonce = 8, encryptedCookie = 32;
}
namespace data {
constexpr std::size_t receiver = 4, counter = 8, payload = 16;
}

// Written byte by byte, so p needs no alignment: 0x01020304 is stored as 04 03 02 01.
inline void putU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline void putU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline std::uint32_t getU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}
inline std::uint64_t getU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

}  // namespace vamu::awg
