// The replay window at its boundaries: each case feeds counters in order and says which are
// taken.
#include "windows-awg/device/replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using vamu::awg::ReplayWindow;
// With counter H as the newest taken, H - W is still taken and H - W - 1 is refused, so the window
// spans W + 1 counters with the newest included.
constexpr std::uint64_t W = ReplayWindow::kWindowSize;
// This is the first counter refused for good; Limit - 1 is the last that can be taken.
constexpr std::uint64_t Limit = ReplayWindow::kRejectAfterMessages;

struct Case {
    std::string name;
    std::vector<std::pair<std::uint64_t, bool>> steps;  // counter, taken
};

TEST(ReplayWindow, Boundaries) {
    // H has to lie well above W: H - W - 1 must not wrap below zero, and after a jump to H the
    // counters 10 and 11 must already be too old.
    const std::uint64_t H = 100000;
    const std::vector<Case> cases = {
        {"in order", {{0, true}, {1, true}, {2, true}, {3, true}}},
        {"duplicate", {{0, true}, {1, true}, {1, false}, {0, false}}},
        {"out of order", {{10, true}, {5, true}, {7, true}, {5, false}, {11, true}, {7, false}}},
        {"oldest taken and first refused", {{H, true}, {H - W, true}, {H - W - 1, false}}},
        {"the oldest only once", {{H, true}, {H - W, true}, {H - W, false}}},
        {"a large jump forgets the old window",
         {{10, true}, {H, true}, {11, false}, {H - 1, true}, {H - 1, false}, {10, false}}},
        // c and c + 8192 share a slot of the ring: sliding past clears it.
        {"a slot reused after the window slid", {{100, true}, {100 + 8192, true}, {100, false}}},
        {"reject after the limit",
         {{Limit - 2, true},
          {Limit - 1, true},
          {Limit, false},
          {Limit + 1, false},
          {~std::uint64_t(0), false}}},
        {"a first counter far from zero", {{H, true}, {0, false}, {H - 1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window, because accept() records what it takes and so every
        // answer depends on the steps before it.
        ReplayWindow window;
        for (const auto& [counter, taken] : c.steps) {
            EXPECT_EQ(window.accept(counter), taken) << "counter " << counter;
        }
    }
}

}  // namespace
