// Sliding window of received counters: a counter is taken once, and only when it is not
// older than the window behind the highest one seen.
#pragma once

#include <array>
#include <cstdint>

namespace vamu::awg {

class ReplayWindow {
public:
    static constexpr std::uint64_t kWindowSize = 8192 - 64;
    // Largest counter a peer may use before it must rekey.
    static constexpr std::uint64_t kRejectAfterMessages = ~std::uint64_t(0) - 8192;

    // True (and records it) when the counter is new and inside the window.
    bool accept(std::uint64_t counter);

private:
    static constexpr std::size_t kWords = 8192 / 64;
    std::array<std::uint64_t, kWords> bits_{};
    std::uint64_t highest_ = 0;
    bool any_ = false;
};

}  // namespace vamu::awg
