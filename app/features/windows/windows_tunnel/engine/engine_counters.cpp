/*
 * Reads the engine's traffic totals and ends its process. Both tasks share EngineFields, and the
 * slot's serial number, compared after each wait, tells whether the slot changed meanwhile.
 * stopEngine() uses counters() for one last read before the kill.
 */
#include "app/features/windows/windows_tunnel/engine/engine_counters.h"

#include <limits>

#include "app/core/async/combinators.h"
#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

constexpr async::Millis kLastReadLimit{350};

std::int64_t integerMember(const nlohmann::ordered_json& answer, const char* key) {
    const auto it = answer.find(key);
    // Unsigned values above the int64_t maximum are refused, as the conversion below would turn
    // them negative.
    if (it == answer.end() || !it->is_number_integer() ||
        (it->is_number_unsigned() &&
         it->get<std::uint64_t>() >
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        throw FormatError();
    }
    return it->get<std::int64_t>();
}

}  // namespace

TrafficTotals totalsOf(const nlohmann::ordered_json& answer) {
    if (!answer.is_object()) {
        throw FormatError();
    }
    return TrafficTotals{integerMember(answer, "downloadTotal"),
                         integerMember(answer, "uploadTotal")};
}

async::Task<void> counters(EngineFields& fields, ControlRequest request) {
    const std::uint64_t asked = fields.engine.serial();
    const nlohmann::ordered_json answer =
        co_await request("/connections", fields.controlPort, fields.controlSecret);
    // The slot may have changed during the wait; these totals would then belong to another engine.
    if (fields.engine.serial() != asked) {
        co_return;
    }
    // Both totals are checked before either is stored, so a bad answer changes nothing.
    const TrafficTotals totals = totalsOf(answer);
    fields.downloadTotal = totals.download;
    fields.uploadTotal = totals.upload;
    fields.sessionSeconds = fields.sessionClock.elapsed().count() / 1000;
}

async::Task<void> stopEngine(EngineFields& fields, ControlRequest request, bool engineGone,
                             async::Clock& clock) {
    // release() raises the serial before counters() remembers it, so the last read can still store
    // its totals.
    std::unique_ptr<ChildProcess> engine = fields.engine.release();
    const std::uint64_t released = fields.engine.serial();
    if (!engine) {
        co_return;
    }
    if (!engineGone && engine->isRunning()) {
        try {
            co_await async::withTimeout(counters(fields, std::move(request)), kLastReadLimit,
                                        clock);
        } catch (...) {
            // The report then uses the totals read before.
        }
    }
    engine->kill();
    // `engine` must stay alive until the process has exited.
    co_await engine->exited();
    // A new serial, unless someone set the slot meanwhile, so a late answer is dropped.
    if (fields.engine.serial() == released) {
        fields.engine.reset();
    }
}

}  // namespace vamu::tunnel
