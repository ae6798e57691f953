/*
 * Describes the machine around a run from the process's affinity mask and two files under /proc.
 * The mask decides both the printed core list and which per-core counters a snapshot keeps; a busy
 * share comes from subtracting an earlier snapshot from a later one.
 */
#include "bench/awg_throughput/machine.h"

#include <sched.h>

#include <fstream>
#include <sstream>

namespace vamu::awg::bench {
namespace {

// Ascending core numbers, which the range merging below relies on; empty when the mask cannot be
// read.
std::vector<int> allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &set)) {
                cores.push_back(core);
            }
        }
    }
    return cores;
}

}  // namespace

std::string allowedCores() {
    const std::vector<int> cores = allowed();
    std::string out;
    for (std::size_t i = 0; i < cores.size();) {
        std::size_t last = i;
        // Extends the run while numbers are consecutive: 1, 2, 3, 7 becomes "1-3,7".
        while (last + 1 < cores.size() && cores[last + 1] == cores[last] + 1) {
            ++last;
        }
        if (!out.empty()) {
            out += ',';
        }
        out += std::to_string(cores[i]);
        if (last > i) {
            out += '-';
            out += std::to_string(cores[last]);
        }
        i = last + 1;
    }
    return out;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// /proc/stat: "cpuN user nice system idle iowait irq softirq steal guest guest_nice"; idle
// and iowait are the time not spent, guest time is already inside user.
CoreTimes::CoreTimes() {
    const std::vector<int> cores = allowed();
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // The bare "cpu" line sums the whole machine, so only numbered ones pass.
        if (name.rfind("cpu", 0) != 0 || name.size() == 3) {
            continue;
        }
        const int core = std::stoi(name.substr(3));
        bool wanted = false;
        for (int c : cores) {
            wanted = wanted || c == core;
        }
        if (!wanted) {
            continue;
        }
        // Stops at steal, since adding the guest columns would count that time twice.
        unsigned long long value[8] = {};
        for (auto& v : value) {
            fields >> v;
        }
        unsigned long long total = 0;
        for (const auto v : value) {
            total += v;
        }
        busy_.push_back(total - value[3] - value[4]);
        total_.push_back(total);
    }
}

double CoreTimes::busySince(const CoreTimes& earlier) const {
    unsigned long long busy = 0, total = 0;
    // Cores pair up by position, so both snapshots need the same affinity. Ticks are summed before
    // dividing: 30 of 100 and 50 of 100 give 0.4.
    for (std::size_t i = 0; i < busy_.size() && i < earlier.busy_.size(); ++i) {
        busy += busy_[i] - earlier.busy_[i];
        total += total_[i] - earlier.total_[i];
    }
    return total == 0 ? 0 : static_cast<double>(busy) / static_cast<double>(total);
}

}  // namespace vamu::awg::bench
