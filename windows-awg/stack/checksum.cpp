#include "windows-awg/stack/checksum.h"

#include <cstring>

namespace vamu::awg {

std::uint16_t foldedSum(std::span<const std::uint8_t> data) {
    // 32-bit words added into 64-bit sums never overflow for any buffer below 2^34 bytes, and
    // end-around carries can wait until the end. Four sums let the additions run side by side.
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    for (; n >= 32; p += 32, n -= 32) {
        std::uint64_t w[4];
        std::memcpy(w, p, sizeof w);
        a += (w[0] & 0xffffffff) + (w[0] >> 32);
        b += (w[1] & 0xffffffff) + (w[1] >> 32);
        c += (w[2] & 0xffffffff) + (w[2] >> 32);
        d += (w[3] & 0xffffffff) + (w[3] >> 32);
    }
    std::uint64_t sum = a + b + c + d;
    for (; n >= 4; p += 4, n -= 4) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        sum += w;
    }
    if (n > 0) {
        std::uint8_t tail[4] = {};
        std::memcpy(tail, p, n);
        std::uint32_t w;
        std::memcpy(&w, tail, sizeof w);
        sum += w;
    }
    sum = (sum & 0xffffffff) + (sum >> 32);
    sum = (sum & 0xffffffff) + (sum >> 32);
    sum = (sum & 0xffff) + (sum >> 16);
    sum = (sum & 0xffff) + (sum >> 16);
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(sum);
}

}  // namespace vamu::awg
