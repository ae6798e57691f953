// Spreads the sealing or opening of one burst of data messages over a few threads and waits
// for all of it, so that a burst still leaves, or is delivered, in the order it came while
// its packets are encrypted side by side. The calling thread is lane 0 and works too; every
// other lane is a thread of its own that waits for the next burst. Each lane has its own
// cipher contexts (a context serves one thread at a time), so work is told its lane.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace vamu::awg {

class CryptoLanes {
public:
    // A burst smaller than this runs on the calling thread alone: waking another thread
    // would cost more than the share of the work it takes.
    static constexpr std::size_t kShareFromBytes = 16 * 1024;
    static constexpr unsigned kMaxLanes = 8;
    // Jobs a lane takes at a time.
    static constexpr std::size_t kJobsPerClaim = 4;

    explicit CryptoLanes(unsigned lanes = 1);
    ~CryptoLanes();
    CryptoLanes(const CryptoLanes&) = delete;
    CryptoLanes& operator=(const CryptoLanes&) = delete;

    unsigned count() const { return lanes_; }

    // Calls work(job, lane) once for every job in [0, jobs) and returns when all have run.
    // bytes is about how much the jobs carry together. One caller at a time.
    template <typename Work>
    void run(std::size_t jobs, std::size_t bytes, Work&& work) {
        using W = std::remove_reference_t<Work>;
        if (lanes_ == 1 || jobs < 2 || bytes < kShareFromBytes) {
            for (std::size_t job = 0; job < jobs; ++job) {
                work(job, 0u);
            }
            return;
        }
        share(
            jobs, [](void* w, std::size_t job, unsigned lane) { (*static_cast<W*>(w))(job, lane); },
            &work);
    }

    // How many lanes suit this machine, from the processors this process may run on. With a
    // second lane one end of the tunnel keeps three threads busy (the stack, the device and
    // the lane), so it pays off only with processors to spare: with both ends of a tunnel on
    // eight processors it moved 10 to 20% more, on four it moved no more and cost CPU time.
    // A third lane added CPU time and no throughput.
    static constexpr unsigned kProcessorsForTwoLanes = 8;
    static unsigned forThisMachine();

private:
    using Call = void (*)(void*, std::size_t, unsigned);
    void share(std::size_t jobs, Call call, void* work);
    // Takes a few jobs of the burst on offer and runs them; false when none are left.
    bool claim(unsigned lane);
    void serve(unsigned lane);

    // The burst on offer: its size in the high half, the next job to take in the low half, so
    // that one compare-and-swap both reads and takes a job.
    static constexpr unsigned kJobBits = 32;
    std::atomic<std::uint64_t> offer_{0};
    std::atomic<std::uint32_t> done_{0};
    // Counts bursts (and the stop); the waiting lanes sleep on it.
    std::atomic<std::uint32_t> bursts_{0};
    std::atomic<bool> stopping_{false};
    // Written by the caller before a burst is offered, read by a lane after it took a job.
    Call call_ = nullptr;
    void* work_ = nullptr;
    std::size_t first_ = 0;  // the part's first job, for a burst too large for one offer
    unsigned lanes_;
    std::vector<std::thread> threads_;
};

}  // namespace vamu::awg
