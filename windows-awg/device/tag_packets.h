// The signature packets I1 to I5: a small tag language describing a packet sent before each
// handshake initiation, so the first packets of a flow look like another protocol.
//   <b 0xHEX>  these bytes        <r N>   N random bytes        <rc N>  N random letters
//   <rd N>     N random digits    <c>     the packet counter (8 bytes, big-endian)
//   <t>        the Unix time in seconds (8 bytes, big-endian)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vamu::awg {

struct TagPart {
    enum class Kind { bytes, random, letters, digits, counter, timestamp };
    Kind kind = Kind::bytes;
    std::vector<std::uint8_t> bytes;  // for Kind::bytes
    std::size_t count = 0;            // for the random kinds
};

struct TagPacket {
    std::vector<TagPart> parts;
    bool empty() const { return parts.empty(); }
    std::vector<std::uint8_t> generate(std::uint64_t counter, std::uint64_t unixSeconds) const;
};

// name is "i1" to "i5"; the error texts name it so the failing key is known.
TagPacket parseTagPacket(std::string_view name, std::string_view text);

}  // namespace vamu::awg
