// How long "startGuard" and "releaseGuard" block the host's loop on Linux. Runs in a network
// namespace made for it, with helpers installed the way the guard requires.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/facilities/linux/nft_guard_linux.h"
#include "testing/run_program.h"

namespace {

constexpr gid_t kGroup = 47331;

// Each command runs to its end before the next starts; only its exit code is kept, and its output
// is dropped.
int run(const std::vector<std::string>& argv) {
    return vamu::testing::runProgram(argv).code;
}

// The process id in the names keeps two runs at the same time from sharing a namespace or a helper
// folder.
struct Setup {
    std::string ns = "vamu-guard-bench-" + std::to_string(::getpid());
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ns;
    bool ok = false;

    Setup() {
        // Without root the namespace is not even tried. Either failure leaves ok false, and both
        // benchmarks then skip with an error instead of timing.
        if (::geteuid() != 0 || run({"ip", "netns", "add", ns}) != 0) {
            return;
        }
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        std::filesystem::create_directories(folder);
        for (const char* helper : {"vamu-core", "vamu-xray", "vamu-awg"}) {
            const auto path = folder / helper;
            std::filesystem::copy_file("/bin/true", path);
            // The owner must be set before the mode, because on Linux chown clears the
            // set-group-ID bit of an executable, which 02750 sets.
            ok = ::chown(path.c_str(), 0, kGroup) == 0 && ::chmod(path.c_str(), 02750) == 0;
        }
        // From here the calling thread, and the processes it starts, use the new namespace, so the
        // rules raised by the guard stay out of the machine's own network.
        ok = ok && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    }
    ~Setup() {
        std::filesystem::remove_all(folder);
        run({"ip", "netns", "del", ns});
    }

    std::unique_ptr<vamu::host::KillSwitchGuard> guard() const {
        vamu::host::NftGuardSettings s;
        s.programs = vamu::host::guardPrograms((folder / "vamunet").string(), '/', "", "");
        s.helperGroup = kGroup;
        s.serviceUsers = {998};
        return vamu::host::makeNftGuard(std::move(s));
    }
};

// Built on the first call and shared by both benchmarks, so the namespace and helpers are made
// once and removed at normal exit.
Setup& setup() {
    static Setup s;
    return s;
}

void BM_RaiseGuard(benchmark::State& state) {
    if (!setup().ok) {
        state.SkipWithError("needs root and network namespaces");
        return;
    }
    auto guard = setup().guard();
    for (auto _ : state) {
        if (!guard->raise()) {
            state.SkipWithError("raise failed");
            return;
        }
        // The release is kept out of the measured time, but it must happen so that the next
        // iteration raises from a released state.
        state.PauseTiming();
        guard->release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RaiseGuard)->Unit(benchmark::kMillisecond);

void BM_ReleaseGuard(benchmark::State& state) {
    if (!setup().ok) {
        state.SkipWithError("needs root and network namespaces");
        return;
    }
    auto guard = setup().guard();
    for (auto _ : state) {
        // The mirror of BM_RaiseGuard: the raise is needed so that there is something to release,
        // and only the release is timed.
        state.PauseTiming();
        if (!guard->raise()) {
            state.SkipWithError("raise failed");
            return;
        }
        state.ResumeTiming();
        guard->release();
    }
}
BENCHMARK(BM_ReleaseGuard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
