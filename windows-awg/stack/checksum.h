// The Internet checksum's sum (RFC 1071) of a buffer, taken eight bytes at a time. Every inner
// packet the stack sends or receives is summed once, so this runs over every byte of a stream.
#pragma once

#include <cstdint>
#include <span>

namespace vamu::awg {

// The ones' complement sum of data as 16-bit words in the machine's byte order, folded, not
// complemented: what lwIP's LWIP_CHKSUM computes. Stored in memory as it is, it gives the
// sum's bytes in network order (RFC 1071, section 2); a trailing odd byte counts as the
// first byte of a word.
std::uint16_t foldedSum(std::span<const std::uint8_t> data);

}  // namespace vamu::awg
