// The room one outer datagram takes in the registered-I/O buffers of Windows. Registered I/O
// pins every byte of those buffers in physical memory for the life of the socket, so a slot is
// sized for the largest datagram the protocol makes at the tunnel's MTU, not for the largest
// UDP datagram.
#pragma once

#include <algorithm>
#include <cstddef>

namespace vamu::awg {

// The obfuscation keeps every message but data within 1280 bytes, and a data message's padding,
// header, counter and tag within 1280 bytes beside its inner packet; signature packets reach
// 1400 bytes; each may carry a trailer of up to 16.
inline constexpr std::size_t kLargestPadding = 1280;
inline constexpr std::size_t kLargestSignature = 1400;
inline constexpr std::size_t kLargestTrailer = 16;
inline constexpr std::size_t kSlotAlignment = 64;

// A longer datagram that arrives is cut, fails authentication and is dropped, as on a link of
// that MTU.
constexpr std::size_t datagramSlotSize(std::size_t mtu) {
    const std::size_t largest =
        std::max(mtu + kLargestPadding, kLargestSignature) + kLargestTrailer;
    return (largest + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
}

}  // namespace vamu::awg
