#include "windows-awg/device/crypto_lanes.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace vamu::awg {

CryptoLanes::CryptoLanes(unsigned lanes) : lanes_(std::clamp(lanes, 1u, kMaxLanes)) {
    threads_.reserve(lanes_ - 1);
    for (unsigned lane = 1; lane < lanes_; ++lane) {
        threads_.emplace_back([this, lane] { serve(lane); });
    }
}

CryptoLanes::~CryptoLanes() {
    stopping_.store(true);
    bursts_.fetch_add(1);
    bursts_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void CryptoLanes::share(std::size_t jobs, Call call, void* work) {
    // Beyond what the offer can count, the burst goes in parts.
    constexpr std::size_t kMaxJobs = (std::uint64_t(1) << kJobBits) - 1;
    for (std::size_t first = 0; first < jobs; first += kMaxJobs) {
        const std::size_t part = std::min(kMaxJobs, jobs - first);
        call_ = call;
        work_ = work;
        first_ = first;
        done_.store(0, std::memory_order_relaxed);
        offer_.store(std::uint64_t(part) << kJobBits, std::memory_order_release);
        bursts_.fetch_add(1, std::memory_order_release);
        bursts_.notify_all();
        while (claim(0)) {
        }
        // The other lanes may still be on the last jobs they took; nothing they touch may go
        // before they are done.
        for (std::uint32_t d = done_.load(std::memory_order_acquire); d != part;
             d = done_.load(std::memory_order_acquire)) {
            done_.wait(d, std::memory_order_acquire);
        }
    }
}

bool CryptoLanes::claim(unsigned lane) {
    std::uint64_t offer = offer_.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t jobs = offer >> kJobBits;
        const std::uint64_t next = offer & ((std::uint64_t(1) << kJobBits) - 1);
        if (next >= jobs) {
            return false;
        }
        // Neighbouring jobs most often work on neighbouring bytes: taken together, two lanes
        // share a cache line only at the edge of a run, not at every job.
        const std::uint64_t take = std::min<std::uint64_t>(kJobsPerClaim, jobs - next);
        // Taking jobs of the burst on offer, whichever burst that is by now: the call and the
        // work were written before that burst was offered.
        if (offer_.compare_exchange_weak(offer, offer + take, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            for (std::uint64_t job = next; job < next + take; ++job) {
                call_(work_, first_ + static_cast<std::size_t>(job), lane);
            }
            const auto finished = static_cast<std::uint32_t>(take);
            if (done_.fetch_add(finished, std::memory_order_acq_rel) + finished == jobs) {
                done_.notify_one();
            }
            return true;
        }
    }
}

void CryptoLanes::serve(unsigned lane) {
    // What the count was when the lanes were made, not when this thread first looks: a stop
    // or a burst may come before that.
    std::uint32_t seen = 0;
    for (;;) {
        // Sleeps at once: watching for the next burst a while first (10 or 50 microseconds)
        // cost CPU time and moved no throughput measurably.
        bursts_.wait(seen, std::memory_order_acquire);
        seen = bursts_.load(std::memory_order_acquire);
        if (stopping_.load()) {
            return;
        }
        while (claim(lane)) {
        }
    }
}

unsigned CryptoLanes::forThisMachine() {
    unsigned processors = 1;
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        processors = 0;
        for (; process; process &= process - 1) {
            ++processors;
        }
    }
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        processors = static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return processors >= kProcessorsForTwoLanes ? 2 : 1;
}

}  // namespace vamu::awg
