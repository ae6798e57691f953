// Time from process start to the host's first frame, and its peak memory, over several runs on
// the offscreen platform. Prints each run and the medians.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// CLOCK_MONOTONIC is one clock for all processes on the machine, so the probe's reading can be
// subtracted from the one taken here.
long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Finds the line made of exactly a name and a number, so "peak-rss-kb 81920" gives 81920. Without
// such a line the result is -1, which main treats as a failed run.
long long field(const QByteArray& output, const char* name) {
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == name) {
            return parts[1].toLongLong();
        }
    }
    return -1;
}

// Takes a copy, so sorting leaves the caller's order alone. Nine values give index 4, the middle
// one; an even count gives the upper of the two middle values. The list must not be empty, which
// main ensures by doing at least one run.
template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<double> firstFrameMs;
    std::vector<long> peakKb;
    for (int i = 0; i < runs; ++i) {
        // A new directory for each run, so nothing left in the runtime directory by one start
        // affects the next. It is declared before the process and so outlives it.
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess probe;
        probe.setProcessEnvironment(env);
        // Read before start(), so creating the process counts towards the first frame.
        const long long started = monotonicNs();
        probe.start(VAMU_STARTUP_PROBE, QStringList{});
        // The probe ends itself after its first frame, so waiting for its exit is enough. This is
        // also false when the probe could not be started.
        if (!probe.waitForFinished(30000)) {
            std::fprintf(stderr, "run %d: no first frame within 30 s\n", i + 1);
            return 1;
        }
        const QByteArray out = probe.readAllStandardOutput();
        const long long frame = field(out, "first-frame-ns");
        const long kb = static_cast<long>(field(out, "peak-rss-kb"));
        if (frame < 0 || kb < 0) {
            std::fprintf(stderr, "run %d: the probe reported nothing\n", i + 1);
            return 1;
        }
        firstFrameMs.push_back(static_cast<double>(frame - started) / 1e6);
        peakKb.push_back(kb);
        std::printf("run %d: first frame %.1f ms, peak %.1f MB\n", i + 1, firstFrameMs.back(),
                    static_cast<double>(kb) / 1024.0);
    }
    std::printf("median of %d runs: first frame %.1f ms, peak memory %.1f MB\n", runs,
                median(firstFrameMs), static_cast<double>(median(peakKb)) / 1024.0);
    return 0;
}
