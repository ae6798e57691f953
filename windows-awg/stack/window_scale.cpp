/*
 * Walks an IP packet down to its TCP options and overwrites the window scale byte in place. Every
 * check comes before the first write, so a packet that fails one keeps its bytes. Because a single
 * byte changes, the checksum is adjusted from the old and new word instead of being summed again.
 */
#include "windows-awg/stack/window_scale.h"

namespace vamu::awg {
namespace {

constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kFlagSyn = 0x02, kFlagAck = 0x10;
constexpr std::uint8_t kOptionEnd = 0, kOptionNop = 1, kOptionWindowScale = 3;

// One's-complement update of a checksum for a changed 16-bit word.
std::uint16_t updatedChecksum(std::uint16_t checksum, std::uint16_t before, std::uint16_t after) {
    std::uint32_t sum = static_cast<std::uint16_t>(~checksum) +
                        static_cast<std::uint16_t>(~before) + std::uint32_t(after);
    // Three 16-bit terms can add up to 0x2fffd, and a fold can carry again: 0x1ffff becomes
    // 0x10000, which only the second fold brings to 1.
    sum = (sum & 0xffff) + (sum >> 16);
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

}  // namespace

bool rewriteSynWindowScale(std::span<std::uint8_t> ip, std::uint8_t shift) {
    std::size_t tcpAt = 0;
    if (ip.size() >= 20 && (ip[0] >> 4) == 4) {
        const std::size_t headerLength = std::size_t(ip[0] & 0x0f) * 4;
        // The mask keeps more-fragments and the offset's high bits but drops don't-fragment
        // (0x40), so an ordinary DF packet passes.
        const bool fragment = ((ip[6] & 0x3f) | ip[7]) != 0;
        if (ip[9] != kProtocolTcp || headerLength < 20 || fragment) {
            return false;
        }
        tcpAt = headerLength;
    } else if (ip.size() >= 40 && (ip[0] >> 4) == 6) {
        // The stack puts no extension headers in front of its own segments.
        if (ip[6] != kProtocolTcp) {
            return false;
        }
        tcpAt = 40;
    } else {
        return false;
    }
    if (ip.size() < tcpAt + 20) {
        return false;
    }
    std::uint8_t* tcp = ip.data() + tcpAt;
    if ((tcp[13] & (kFlagSyn | kFlagAck)) != kFlagSyn) {
        return false;
    }
    const std::size_t dataOffset = std::size_t(tcp[12] >> 4) * 4;
    if (dataOffset < 20 || tcpAt + dataOffset > ip.size()) {
        return false;
    }
    for (std::size_t at = 20; at < dataOffset;) {
        const std::uint8_t kind = tcp[at];
        if (kind == kOptionEnd) {
            return false;
        }
        if (kind == kOptionNop) {
            ++at;
            continue;
        }
        // An option's length counts its kind and length bytes, so it is at least 2; a 0 would
        // leave at where it is and loop forever.
        if (at + 1 >= dataOffset || tcp[at + 1] < 2 || at + tcp[at + 1] > dataOffset) {
            return false;
        }
        if (kind == kOptionWindowScale && tcp[at + 1] == 3) {
            const std::size_t byte = at + 2;
            // The checksum sums 16-bit words from the start of the TCP header, so the changed
            // byte's word begins at an even offset. After a 4-byte MSS option and a NOP, byte is
            // 27 and word is 26.
            const std::size_t word = byte & ~std::size_t(1);
            const auto before = static_cast<std::uint16_t>((tcp[word] << 8) | tcp[word + 1]);
            tcp[byte] = shift;
            const auto after = static_cast<std::uint16_t>((tcp[word] << 8) | tcp[word + 1]);
            const auto checksum = static_cast<std::uint16_t>((tcp[16] << 8) | tcp[17]);
            const std::uint16_t updated = updatedChecksum(checksum, before, after);
            tcp[16] = static_cast<std::uint8_t>(updated >> 8);
            tcp[17] = static_cast<std::uint8_t>(updated);
            return before != after;
        }
        at += tcp[at + 1];
    }
    return false;
}

}  // namespace vamu::awg
