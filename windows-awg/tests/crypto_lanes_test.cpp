// The crypto lanes on real threads: every job of a burst runs once and on a lane the pool has,
// the helping lanes really take jobs, small bursts stay on the calling thread, and the pool
// stops however young it is.
#include "windows-awg/device/crypto_lanes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vamu::awg {
namespace {

// Far beyond what any wait here takes on a loaded machine; reaching it means a lane never came.
constexpr auto kGenerous = std::chrono::seconds(30);

TEST(CryptoLanes, EveryJobRunsExactlyOnceOnALaneOfThePool) {
    constexpr std::size_t kMostJobs = 150;
    for (const unsigned lanes : {2u, 3u, 8u}) {
        SCOPED_TRACE(lanes);
        CryptoLanes pool(lanes);
        ASSERT_EQ(pool.count(), lanes);
        std::vector<std::atomic<unsigned>> runs(kMostJobs);
        std::atomic<unsigned> outOfRange{0};
        for (unsigned round = 0; round < 2000; ++round) {
            const std::size_t jobs = 2 + round % (kMostJobs - 1);
            for (std::size_t i = 0; i < jobs; ++i) {
                runs[i].store(0, std::memory_order_relaxed);
            }
            pool.run(jobs, CryptoLanes::kShareFromBytes + round,
                     [&](std::size_t job, unsigned lane) {
                         if (job >= jobs || lane >= pool.count()) {
                             outOfRange.fetch_add(1);
                             return;
                         }
                         runs[job].fetch_add(1, std::memory_order_relaxed);
                     });
            // run() has returned: every job must be done by now, each of them once.
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < jobs; ++i) {
                wrong += runs[i].load(std::memory_order_relaxed) != 1;
            }
            ASSERT_EQ(wrong, 0u) << "round " << round << " of " << jobs << " jobs";
            ASSERT_EQ(outOfRange.load(), 0u) << "round " << round;
        }
    }
}

// One claim's worth of jobs per lane, each job holding its lane until every lane has started
// one: the burst can only end if every lane took a claim, so each lane index shows up for
// exactly one claim's worth of jobs.
TEST(CryptoLanes, EveryLaneTakesPartInASharedBurst) {
    for (const unsigned lanes : {2u, 4u, 8u}) {
        SCOPED_TRACE(lanes);
        CryptoLanes pool(lanes);
        const std::size_t jobs = lanes * CryptoLanes::kJobsPerClaim;
        for (int round = 0; round < 20; ++round) {
            std::atomic<std::uint32_t> lanesStarted{0};  // one bit per lane
            std::atomic<bool> gaveUp{false};
            std::mutex m;
            std::multiset<unsigned> seen;
            pool.run(jobs, CryptoLanes::kShareFromBytes, [&](std::size_t, unsigned lane) {
                {
                    std::lock_guard lock(m);
                    seen.insert(lane);
                }
                lanesStarted.fetch_or(std::uint32_t(1) << lane);
                const auto deadline = std::chrono::steady_clock::now() + kGenerous;
                while (std::popcount(lanesStarted.load()) < static_cast<int>(lanes)) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        gaveUp = true;
                        return;
                    }
                    std::this_thread::yield();
                }
            });
            ASSERT_FALSE(gaveUp) << "round " << round << ": a lane never took a job";
            std::multiset<unsigned> expected;
            for (unsigned lane = 0; lane < lanes; ++lane) {
                for (std::size_t i = 0; i < CryptoLanes::kJobsPerClaim; ++i) {
                    expected.insert(lane);
                }
            }
            ASSERT_EQ(seen, expected) << "round " << round;
        }
    }
}

TEST(CryptoLanes, SmallBurstsRunOnTheCallingThreadAlone) {
    const struct {
        const char* name;
        unsigned lanes;
        std::size_t jobs, bytes;
    } cases[] = {
        {"below the sharing size", 4, 64, CryptoLanes::kShareFromBytes - 1},
        {"a single job", 4, 1, std::size_t(1) << 20},
        {"no jobs", 4, 0, std::size_t(1) << 20},
        {"a pool of one lane", 1, 64, std::size_t(1) << 20},
    };
    for (const auto& c : cases) {
        CryptoLanes pool(c.lanes);
        // Repeated so that lanes already awake from an earlier round would have their chance.
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<unsigned>> runs(c.jobs);
            std::atomic<std::size_t> elsewhere{0};
            const auto caller = std::this_thread::get_id();
            pool.run(c.jobs, c.bytes, [&](std::size_t job, unsigned lane) {
                elsewhere.fetch_add(lane != 0 || std::this_thread::get_id() != caller);
                runs[job].fetch_add(1);
            });
            ASSERT_EQ(elsewhere.load(), 0u) << c.name;
            std::size_t once = 0;
            for (const auto& r : runs) {
                once += r.load() == 1;
            }
            ASSERT_EQ(once, c.jobs) << c.name;
        }
    }
    // A real burst in between leaves nothing behind that a later small one would hand out.
    CryptoLanes pool(4);
    std::atomic<std::size_t> big{0};
    pool.run(64, std::size_t(1) << 20, [&](std::size_t, unsigned) { big.fetch_add(1); });
    EXPECT_EQ(big.load(), 64u);
    std::atomic<unsigned> notOnLaneZero{0};
    pool.run(8, 100, [&](std::size_t, unsigned lane) { notOnLaneZero.fetch_add(lane != 0); });
    EXPECT_EQ(notOnLaneZero.load(), 0u);
}

// A helping lane that first looks at the burst count only after the stop must still see the
// stop. A pool destroyed right after it is made is where that happens; a hang is the failure,
// which the watchdog turns into a report instead of a test run that never ends. (EXPECT, not
// ASSERT, inside: the watchdog must be joined whatever happens.)
TEST(CryptoLanes, StopsPromptlyFreshOrAfterUse) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, 2 * kGenerous, [&] { return finished; })) {
            std::fprintf(stderr, "crypto lanes did not stop\n");
            std::abort();
        }
    });
    for (const unsigned lanes : {0u, 1u, 2u, 4u, CryptoLanes::kMaxLanes + 1}) {
        for (int i = 0; i < 100; ++i) {
            CryptoLanes fresh(lanes);
            EXPECT_GE(fresh.count(), 1u);
            EXPECT_LE(fresh.count(), CryptoLanes::kMaxLanes);
        }
        for (int i = 0; i < 100; ++i) {
            CryptoLanes used(lanes);
            std::atomic<std::size_t> ran{0};
            used.run(16, std::size_t(1) << 20, [&](std::size_t, unsigned) { ran.fetch_add(1); });
            EXPECT_EQ(ran.load(), 16u);
        }
    }
    {
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_one();
    watchdog.join();
}

}  // namespace
}  // namespace vamu::awg
