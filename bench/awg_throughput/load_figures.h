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

// Runs every figure for both paths in each of `rounds` rounds, alternating which path goes
// first, and prints the medians of `ours` and `reference` with their ratio and its range.
// bytes is the size of one bulk transfer.
void printLoadFigures(const TunnelPath& ours, const TunnelPath& reference, std::uint64_t bytes,
                      int rounds);

}  // namespace vamu::awg::bench
