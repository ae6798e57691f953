#pragma once
// The engine the tunnel controller runs, its control API's port and secret, and the traffic
// totals read from that API.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/core/process/child_process.h"

namespace vamu::tunnel {

// One control-API GET: `path` at 127.0.0.1:`port` with "Authorization: Bearer <secret>",
// 2 s in all. The controller binds the service client's request to it.
using ControlRequest = std::function<async::Task<nlohmann::ordered_json>(std::string path, int port,
                                                                         std::string secret)>;

// The running engine, if any. Every change of the process, clearing included, gives a new
// serial number: a read that remembers the serial can tell whether the engine it asked is
// still the current one, even when a new process happens to sit at the old one's address.
class EngineSlot {
public:
    ChildProcess* get() const { return process_.get(); }
    explicit operator bool() const { return process_ != nullptr; }
    std::uint64_t serial() const { return serial_; }

    void reset(std::unique_ptr<ChildProcess> process = nullptr) {
        process_ = std::move(process);
        ++serial_;
    }
    std::unique_ptr<ChildProcess> release() {
        ++serial_;
        return std::move(process_);
    }

private:
    std::unique_ptr<ChildProcess> process_;
    std::uint64_t serial_ = 0;
};

// The controller's engine fields.
struct EngineFields {
    EngineSlot engine;
    int controlPort = 0;
    std::string controlSecret;
    std::int64_t downloadTotal = 0;
    std::int64_t uploadTotal = 0;
    std::int64_t sessionSeconds = 0;
    async::Stopwatch sessionClock;
};

struct TrafficTotals {
    std::int64_t download = 0;
    std::int64_t upload = 0;
};

// "downloadTotal" and "uploadTotal" of a "/connections" answer; FormatError unless both are
// integers.
TrafficTotals totalsOf(const nlohmann::ordered_json& answer);

// One totals read. Stores the totals and `sessionSeconds` only when the engine is still the one
// that was current when the read began; failures pass to the caller unchanged.
async::Task<void> counters(EngineFields& fields, ControlRequest request);

// The end of an engine at stop: it leaves `engine` at once; unless it has exited by itself
// (`engineGone`, or found not running), one last read limited to 350 ms whose failure is
// ignored; then the kill and its exit. A read still on its way afterwards is not stored.
async::Task<void> stopEngine(EngineFields& fields, ControlRequest request, bool engineGone,
                             async::Clock& clock = async::clock());

}  // namespace vamu::tunnel
