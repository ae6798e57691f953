/*
 * Judges whether the tunnel carries traffic and what follows when it does not. checkLink tries its
 * probes in stages and yields a health value of the kind TunnelContinuity::observe weighs against
 * earlier failures and a recent uplink change to pick an action. UplinkWatch settles when a new
 * uplink counts as real, and retryMonitor repeats a failing read within a limit.
 */
#include "app/features/windows/windows_tunnel/link_health.h"

#include <memory>

#include "app/core/async/completer.h"
#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"

namespace vamu {

std::string_view linkActionName(LinkAction action) {
    switch (action) {
        case LinkAction::keep:
            return "keep";
        case LinkAction::confirm:
            return "confirm";
        case LinkAction::failover:
            return "failover";
        case LinkAction::rebind:
            return "rebind";
        case LinkAction::stale:
            return "stale";
    }
    return "keep";
}

LinkAction TunnelContinuity::observe(int checkedGeneration, LinkHealth health) {
    // The number has to be the generation read when the check began. A check begun at generation 3
    // that ends after changed() has made it 4 alters neither the count nor the flags.
    if (checkedGeneration != generation) {
        return LinkAction::stale;
    }
    confirming = false;
    if (health == LinkHealth::offline) {
        failures += 1;
        // The first offline result only asks for confirmation; the second in a row acts. The count
        // is not cleared here, so a further offline result acts again at once.
        if (failures >= 2) {
            return uplinkChanged ? LinkAction::rebind : LinkAction::failover;
        }
        confirming = true;
        return LinkAction::confirm;
    }
    // needsIPv4 lands here too: traffic does get through, so it clears the failures just as online
    // does.
    failures = 0;
    uplinkChanged = false;
    return LinkAction::keep;
}

void TunnelContinuity::changed() {
    generation += 1;
    failures = 0;
    confirming = true;
    uplinkChanged = true;
}

bool UplinkWatch::observe(const std::optional<tunnel::UplinkDescriptor>& descriptor) {
    // An unknown uplink or a return to the current one drops the candidate. With A current, the
    // sequence B, A, B therefore confirms nothing; B must come twice running.
    if (!descriptor || descriptor == current) {
        candidate.reset();
        return false;
    }
    // The first known uplink is the baseline, not a change.
    if (!current) {
        current = descriptor;
        return false;
    }
    if (descriptor == candidate) {
        candidate.reset();
        current = descriptor;
        return true;
    }
    candidate = descriptor;
    return false;
}

namespace {

// True as soon as either quick probe succeeds; false once both have failed.
async::Task<bool> any(const Probe& probe, const ProbeUrls& urls, bool ipv4Only) {
    struct Race {
        // Only failures count down, so one success and one failure never reach 0 and cannot
        // deliver false.
        int pending = 2;
        async::Completer<bool> result;
    };
    // Shared ownership keeps the count and the completer alive for the slower probe, which may
    // still be running after the faster one has settled the result.
    auto race = std::make_shared<Race>();
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would die with the lambda object when any() returns.
    auto run = [](Probe probe, std::string url, int status, bool v4,
                  std::shared_ptr<Race> race) -> async::Task<void> {
        const bool ok = co_await probe(std::move(url), status, v4);
        if (ok) {
            race->result.complete(true);
        } else if (--race->pending == 0) {
            race->result.complete(false);
        }
    };
    async::spawn(run(probe, urls.probe204, 204, ipv4Only, race));
    async::spawn(run(probe, urls.page, 200, ipv4Only, race));
    co_return co_await race->result.wait();
}

// Failures of a totals read that are worth another try after a pause.
bool transient(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AccessDenied&) {
        return false;
    } catch (const IoError&) {
        return true;
    } catch (const TimeoutError&) {
        return true;
    } catch (const FormatError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

async::Task<void> retryMonitor(std::function<async::Task<void>()> read,
                               std::function<bool()> active, async::Clock& clock) {
    for (int attempt = 1;; ++attempt) {
        // Stopping ends normally, so a plain return does not prove that a read succeeded.
        if (!active()) {
            co_return;
        }
        // The exception is carried out of the handler because co_await is not allowed inside a
        // catch block, and the pause below needs it.
        std::exception_ptr failure;
        try {
            co_await read();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (attempt == 3 || !transient(failure)) {
            std::rethrow_exception(failure);
        }
        co_await async::sleepFor(async::Millis(attempt == 1 ? 1000 : 2000), clock);
    }
}

async::Task<LinkHealth> checkLink(Probe probe, ProbeUrls urls, bool ipv4Only) {
    // Each wait stands alone: GCC 12 mishandles co_await inside conditions.
    const bool quick = co_await any(probe, urls, ipv4Only);
    if (quick) {
        co_return LinkHealth::online;
    }
    const bool trace = co_await probe(urls.trace, 200, ipv4Only);
    if (trace) {
        co_return LinkHealth::online;
    }
    if (!ipv4Only) {
        // Passing only with IPv4 forced is what sets needsIPv4 apart from offline. If it was
        // forced from the start, this stage would merely repeat the first.
        const bool forced = co_await any(probe, urls, true);
        if (forced) {
            co_return LinkHealth::needsIPv4;
        }
    }
    co_return LinkHealth::offline;
}

}  // namespace vamu
