#include "bench/awg_throughput/load_figures.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/awg_throughput/streams.h"

namespace vamu::awg::bench {
namespace {

constexpr double kGiB = 1024.0 * 1024 * 1024;
constexpr int kEchoes = 1000, kStreams = 8;
constexpr auto kEchoTimeLimit = std::chrono::seconds(10);

// User and system time of every thread of a process, living or ended, in seconds. Without
// IRQ time accounting (this machine's kernel) a softirq that runs on the way out of a system
// call is charged to the task that made it, so the kernel's work for a tun write or a socket
// send lands here too.
double processCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));  // from field 3, the state
    std::string field;
    double ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) {  // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU time of the calling thread: the application's own socket calls and the kernel work
// they carry.
double threadCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double percentile99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// A stream on which the server echoes single bytes; each round trip's time, in microseconds,
// goes into samples.
class EchoStream {
public:
    explicit EchoStream(int fd) : fd_(fd) {
        ok_ = fd_ >= 0 && sendRequest(fd_, 'E', kEchoes);
        const int one = 1;
        ok_ = ok_ && ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
    }
    ~EchoStream() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    EchoStream(const EchoStream&) = delete;
    EchoStream& operator=(const EchoStream&) = delete;

    // Up to count more round trips; the stream stops at its first failure or at the deadline.
    void echo(int count, std::chrono::steady_clock::time_point deadline) {
        char b = 'r';
        for (int i = 0; ok_ && i < count && std::chrono::steady_clock::now() < deadline; ++i) {
            const auto start = std::chrono::steady_clock::now();
            ok_ = writeAll(fd_, &b, 1) && readAll(fd_, &b, 1);
            if (ok_) {
                samples.push_back(std::chrono::duration<double, std::micro>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
            }
        }
    }

    std::vector<double> samples;

private:
    int fd_;
    bool ok_ = false;
};

std::vector<double> echoes(int fd) {
    EchoStream stream(fd);
    stream.echo(kEchoes, std::chrono::steady_clock::now() + kEchoTimeLimit);
    return std::move(stream.samples);
}

struct Loaded {
    std::vector<double> samples;
    double downloadMbit = -1;  // what the bulk download carried meanwhile
};

// Echoes on a second stream while a download that never ends fills the same tunnel.
Loaded echoesUnderLoad(const TunnelPath& path) {
    Loaded result;
    const int bulk = path.open();
    if (bulk < 0) {
        return result;
    }
    const std::uint64_t endless = std::numeric_limits<std::uint64_t>::max();
    std::atomic<std::uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread download;
    if (sendRequest(bulk, 'D', endless)) {
        download = std::thread([&] {
            std::vector<char> buffer(1 << 16);
            while (!stop) {
                const ssize_t r = ::recv(bulk, buffer.data(), buffer.size(), 0);
                if (r <= 0) {
                    break;
                }
                received += static_cast<std::uint64_t>(r);
            }
        });
        // Past slow start, so the queues along the path are as full as they get.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::uint64_t before = received;
        const auto start = std::chrono::steady_clock::now();
        result.samples = echoes(path.open());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.downloadMbit = static_cast<double>(received - before) * 8 / seconds / 1e6;
        stop = true;
        ::shutdown(bulk, SHUT_RDWR);
        download.join();
    }
    ::close(bulk);
    return result;
}

struct Parallel {
    double aggregateMbit = -1, fastest = -1, slowest = -1;
};

// kStreams downloads at once, together carrying bytes.
Parallel parallelStreams(const TunnelPath& path, std::uint64_t bytes) {
    std::vector<int> fds;
    for (int i = 0; i < kStreams; ++i) {
        fds.push_back(path.open());
    }
    std::vector<double> rates(kStreams, -1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < kStreams; ++i) {
        threads.emplace_back([&, i] { rates[i] = transfer(fds[i], 'D', bytes / kStreams); });
    }
    for (auto& t : threads) {
        t.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (std::any_of(rates.begin(), rates.end(), [](double r) { return r < 0; })) {
        return {};
    }
    const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
    return {static_cast<double>(bytes / kStreams * kStreams) * 8 / seconds / 1e6, *high, *low};
}

enum Figure {
    cpuDown,
    cpuUp,
    idleMedian,
    idleP99,
    loadedMedian,
    loadedP99,
    loadedDownload,
    streamsAggregate,
    streamsSpread,
    kFigures
};

struct Row {
    const char* label;
    const char* unit;
    const char* better;
};
constexpr Row kRows[kFigures] = {
    {"CPU per GiB, download", "s", "lower"},
    {"CPU per GiB, upload", "s", "lower"},
    {"round trip idle, median", "us", "lower"},
    {"round trip idle, p99", "us", "lower"},
    {"round trip under load, median", "us", "lower"},
    {"round trip under load, p99", "us", "lower"},
    {"download during that load", "Mbit/s", "higher"},
    {"8 streams, aggregate", "Mbit/s", "higher"},
    {"8 streams, fastest/slowest", "x", "lower"},
};

void measure(const TunnelPath& path, std::uint64_t bytes, std::vector<double>* figures) {
    figures[cpuDown].push_back(carry(path, 'D', bytes).cpuPerGiB);
    figures[cpuUp].push_back(carry(path, 'U', bytes).cpuPerGiB);
    const Loaded loaded = echoesUnderLoad(path);
    figures[loadedMedian].push_back(median(loaded.samples));
    figures[loadedP99].push_back(percentile99(loaded.samples));
    figures[loadedDownload].push_back(loaded.downloadMbit);
    const Parallel parallel = parallelStreams(path, bytes);
    figures[streamsAggregate].push_back(parallel.aggregateMbit);
    figures[streamsSpread].push_back(parallel.slowest > 0 ? parallel.fastest / parallel.slowest
                                                          : -1);
}

// Idle echoes of both paths, one stream each, in alternating blocks, so that both meet the
// machine in the same state. Measured one after the other, a whole turn of bulk transfers
// apart, the ratio of one round's two medians ranged from 0.60 to 1.42.
void idleEchoes(const TunnelPath& ours, const TunnelPath& reference, bool oursFirst,
                std::vector<double>* a, std::vector<double>* b) {
    constexpr int kBlock = 100;
    EchoStream x(ours.open()), y(reference.open());
    const auto deadline = std::chrono::steady_clock::now() + 2 * kEchoTimeLimit;
    for (int block = 0; block < kEchoes / kBlock; ++block) {
        // x y, y x, x y, ...: neither path always follows the other.
        const bool xFirst = (block % 2 == 0) == oursFirst;
        (xFirst ? x : y).echo(kBlock, deadline);
        (xFirst ? y : x).echo(kBlock, deadline);
    }
    for (auto [stream, figures] : {std::pair{&x, a}, std::pair{&y, b}}) {
        figures[idleMedian].push_back(median(stream->samples));
        figures[idleP99].push_back(percentile99(stream->samples));
    }
}

}  // namespace

RoundTrips idleRoundTrips(const TunnelPath& path) {
    const std::vector<double> samples = echoes(path.open());
    return {median(samples), percentile99(samples)};
}

Carried carry(const TunnelPath& path, char direction, std::uint64_t bytes) {
    const int fd = path.open();
    const double program = processCpu(path.program), own = threadCpu();
    Carried result;
    result.mbit = transfer(fd, direction, bytes);
    if (result.mbit < 0) {
        return result;
    }
    // The program's counters are kept in clock ticks; a short pause lets the last ones land.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double spent = processCpu(path.program) - program + threadCpu() - own;
    result.cpuPerGiB = spent / (static_cast<double>(bytes) / kGiB);
    return result;
}

void printLoadFigures(const TunnelPath& ours, const TunnelPath& reference, std::uint64_t bytes,
                      int rounds) {
    std::vector<double> a[kFigures], b[kFigures];
    for (int round = 0; round < rounds; ++round) {
        idleEchoes(ours, reference, round % 2 == 0, a, b);
        if (round % 2 == 0) {
            measure(ours, bytes, a);
            measure(reference, bytes, b);
        } else {
            measure(reference, bytes, b);
            measure(ours, bytes, a);
        }
    }
    std::printf(
        "%s against %s, medians of %d rounds (paths alternate first), %llu MiB per bulk "
        "transfer;\nCPU = the tunnel program's user+system time plus the application thread's "
        "own, per GiB carried\n",
        ours.name, reference.name, rounds, static_cast<unsigned long long>(bytes >> 20));
    for (int f = 0; f < kFigures; ++f) {
        double low = 1e18, high = -1e18;
        for (int r = 0; r < rounds; ++r) {
            const double ratio = a[f][r] / b[f][r];
            low = std::min(low, ratio);
            high = std::max(high, ratio);
        }
        const double ma = median(a[f]), mb = median(b[f]);
        std::printf("%-32s %10.3f %-6s %s: %10.3f   ratio %.2f (rounds %.2f-%.2f, %s is better)\n",
                    kRows[f].label, ma, kRows[f].unit, reference.name, mb, ma / mb, low, high,
                    kRows[f].better);
    }
    std::fflush(stdout);
}

}  // namespace vamu::awg::bench
