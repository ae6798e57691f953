/*
 * Keeps one bit per counter in a ring of 128 words, and moves the window forward when a counter
 * passes the highest one seen.
 */
#include "windows-awg/device/replay.h"

namespace vamu::awg {

bool ReplayWindow::accept(std::uint64_t counter) {
    if (counter >= kRejectAfterMessages) {
        return false;
    }
    const std::uint64_t word = counter / 64;
    if (!any_ || counter > highest_) {
        const std::uint64_t current = any_ ? highest_ / 64 : word;
        // Clear the words the window slides over; at most the whole ring.
        std::uint64_t steps = any_ ? word - current : kWords;
        if (steps > kWords) {
            steps = kWords;
        }
        // Going from word 5 to word 8 clears words 6, 7 and 8, so that bits left by counters 8192
        // lower do not read as duplicates.
        for (std::uint64_t i = 1; i <= steps; ++i) {
            bits_[(current + i) % kWords] = 0;
        }
        if (!any_) {
            bits_[word % kWords] = 0;
        }
        highest_ = counter;
        any_ = true;
    } else if (highest_ - counter > kWindowSize) {
        // The window is one word shorter than the ring, so a late counter that passes cannot land
        // in a word already reused for newer ones.
        return false;
    }
    std::uint64_t& w = bits_[word % kWords];
    const std::uint64_t bit = std::uint64_t(1) << (counter % 64);
    if (w & bit) {
        return false;
    }
    w |= bit;
    return true;
}

}  // namespace vamu::awg
