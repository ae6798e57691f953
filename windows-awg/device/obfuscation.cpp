/*
 * Turns plain protocol messages into disguised datagrams and back. Sealing fills the padding in
 * front, masks the first 16 message bytes and adds the trailer; opening works from the outside in,
 * dropping the trailer first and then finding the message kind by size and header value. Both ends
 * must hold matching settings, since nothing in a datagram says which disguises are on. The
 * settings are only read after construction, so no call changes a member.
 */
#include "windows-awg/device/obfuscation.h"

#include <algorithm>

namespace vamu::awg {
namespace {

constexpr std::array<std::size_t, 3> kHandshakeSizes = {kInitiationSize, kResponseSize,
                                                        kCookieReplySize};

}  // namespace

Obfuscation::Obfuscation(const ObfuscationSettings& settings) : s_(settings) {}

std::uint32_t Obfuscation::header(MessageKind kind) const {
    const HeaderRange& r = s_.headers[index(kind)];
    if (r.low == r.high) {
        return r.low;
    }
    const std::uint64_t span = std::uint64_t(r.high) - r.low + 1;
    // The full 32-bit range has 2^32 values, which the cast below would turn into 0, so it is
    // drawn with the largest 32-bit bound instead.
    if (span > 0xffffffffu) {
        return r.low + randomUniform(0xffffffffu);
    }
    return r.low + randomUniform(static_cast<std::uint32_t>(span));
}

// The mask comes from bytes 16 to 32 of the message, which are random or ciphertext in every
// message kind, so both ends compute it before and after masking alike.
void Obfuscation::protectHeader(std::span<std::uint8_t> message) const {
    const Mac mask = mac(*s_.headerProtectionKey, {message.subspan(16, 16)});
    for (std::size_t i = 0; i < 16; ++i) {
        message[i] ^= mask[i];
    }
}

void Obfuscation::seal(MessageKind kind, std::vector<std::uint8_t>& packet) const {
    const std::size_t length = packet.size();
    packet.resize(length + trailerRoom());
    packet.resize(seal(kind, packet, length));
}

std::size_t Obfuscation::seal(MessageKind kind, std::span<std::uint8_t> packet,
                              std::size_t length) const {
    const std::size_t pad = padding(kind);
    randomBytes(packet.first(pad));
    if (s_.headerProtectionKey) {
        protectHeader(packet.subspan(pad, length - pad));
    }
    if (!s_.randomTrailers) {
        return length;
    }
    std::uint8_t trailer[kMaxTrailer];
    randomBytes(trailer);
    // A last byte of 0x25 has low bits 5, so n is 6. n runs from 1 to 16, so even the shortest
    // trailer holds the byte that states its length.
    const std::size_t n = (trailer[kMaxTrailer - 1] & (kMaxTrailer - 1)) + 1;
    // The last byte says how many trailer bytes to drop: its low four bits plus one.
    std::copy(trailer + kMaxTrailer - n, trailer + kMaxTrailer, packet.begin() + length);
    return length + n;
}

std::optional<OpenedMessage> Obfuscation::open(std::span<std::uint8_t> d) const {
    if (s_.randomTrailers) {
        if (d.empty()) {
            return std::nullopt;
        }
        const std::size_t n = (d.back() & (kMaxTrailer - 1)) + 1;
        if (d.size() <= n) {
            return std::nullopt;
        }
        d = d.first(d.size() - n);
    }
    auto headerMatches = [this](std::span<std::uint8_t> m, MessageKind kind) {
        // The unmasking is done on a copy, so that a kind that fails to match leaves the datagram
        // untouched for the next one tried.
        std::array<std::uint8_t, 16> head;
        std::copy_n(m.begin(), 16, head.begin());
        if (s_.headerProtectionKey) {
            const Mac mask = mac(*s_.headerProtectionKey, {m.subspan(16, 16)});
            for (std::size_t i = 0; i < 16; ++i) {
                head[i] ^= mask[i];
            }
        }
        if (!s_.headers[index(kind)].contains(getU32(head.data()))) {
            return false;
        }
        std::copy(head.begin(), head.end(), m.begin());
        return true;
    };
    // A handshake kind needs its exact size. A data message may happen to have that size too, so a
    // header mismatch moves on instead of rejecting.
    for (std::size_t k = 0; k < kHandshakeSizes.size(); ++k) {
        const std::size_t pad = s_.padding[k];
        if (d.size() == pad + kHandshakeSizes[k]) {
            const auto kind = static_cast<MessageKind>(k);
            auto m = d.subspan(pad);
            if (headerMatches(m, kind)) {
                return OpenedMessage{kind, m};
            }
        }
    }
    const std::size_t pad = s_.padding[index(MessageKind::data)];
    if (d.size() >= pad + kMinDataSize) {
        auto m = d.subspan(pad);
        if (headerMatches(m, MessageKind::data)) {
            return OpenedMessage{MessageKind::data, m};
        }
    }
    return std::nullopt;
}

std::vector<std::vector<std::uint8_t>> Obfuscation::beforeInitiation(
    std::uint64_t counter, std::uint64_t unixSeconds) const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const TagPacket& p : s_.signatures) {
        if (!p.empty()) {
            out.push_back(p.generate(counter, unixSeconds));
        }
    }
    for (unsigned i = 0; i < s_.junkCount; ++i) {
        // Both limits are included: 40 to 70 draws from 31 sizes. junkMin must not exceed junkMax.
        const std::size_t size = s_.junkMin + randomUniform(s_.junkMax - s_.junkMin + 1);
        std::vector<std::uint8_t> junk(size);
        randomBytes(junk);
        out.push_back(std::move(junk));
    }
    return out;
}

std::size_t Obfuscation::contentPadding(std::size_t length, std::size_t mtu) const {
    if (length >= mtu) {
        return 0;
    }
    // With an MTU of 1420, 100 bytes pad to 112, and 1415 pad to 1420 rather than 1424 because of
    // the cap.
    std::size_t padded = std::min((length + 15) / 16 * 16, mtu);
    if (s_.contentPaddingAddition >= 16) {
        // An addition of 40 gives 0, 16 or 32 extra bytes.
        const std::size_t extra = randomUniform(s_.contentPaddingAddition / 16 + 1) * 16;
        padded = std::min(padded + extra, mtu);
    }
    return padded - length;
}

}  // namespace vamu::awg
