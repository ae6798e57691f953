// What a user feels beyond one stream's throughput: CPU per GiB, round trips idle and under a
// bulk download, and eight streams sharing the tunnel, each against a reference client.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace vamu::awg::bench {

struct TunnelPath {
    const char* name;
    std::function<int()> open;  // a new stream to the bulk server through this path, or -1
    pid_t program;              // the tunnel program whose CPU time counts as the client's
};

struct Carried {
    double mbit = -1;       // the transfer's rate
    double cpuPerGiB = -1;  // the client side's CPU seconds per GiB carried, measured as below
};
// One bulk transfer in the given direction ('D' or 'U') on a new stream of path.
Carried carry(const TunnelPath& path, char direction, std::uint64_t bytes);

struct RoundTrips {
    double median = -1, p99 = -1;  // microseconds
};
// One-byte echoes on a new, otherwise idle stream of path.
RoundTrips idleRoundTrips(const TunnelPath& path);

// Runs every figure for both paths in each of `rounds` rounds, alternating which path goes
// first (the idle echoes of both in alternating blocks), and prints the medians of `ours` and
// `reference` with their ratio and its range. bytes is the size of one bulk transfer.
void printLoadFigures(const TunnelPath& ours, const TunnelPath& reference, std::uint64_t bytes,
                      int rounds);

}  // namespace vamu::awg::bench
