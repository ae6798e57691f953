// The machine around a run: which cores the benchmark and its children may use, the load
// average, and how busy those cores were, so that figures from a shared machine say how
// quiet it was.
#pragma once

#include <string>
#include <vector>

namespace vamu::awg::bench {

// The cores this process may run on, as a list such as "11-14".
std::string allowedCores();
// The 1, 5 and 15 minute load averages of the whole machine.
std::string loadAverage();

// Busy and total time of the allowed cores since boot, to take differences of.
class CoreTimes {
public:
    CoreTimes();
    // The share of the allowed cores' time that was busy since `earlier`, from 0 to 1.
    double busySince(const CoreTimes& earlier) const;

private:
    std::vector<unsigned long long> busy_, total_;
};

}  // namespace vamu::awg::bench
