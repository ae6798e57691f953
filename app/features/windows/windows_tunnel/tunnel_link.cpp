// The watchers of a running tunnel: the monitor tick, the process watch and the uplink check.

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

namespace {

constexpr int kCheckEvery = 5;   // ticks of 2 s: a link check every 10 s
constexpr int kReportEvery = 5;  // and a usage report

// Clears a busy flag however the operation that set it ends.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
};

QString trafficLine(std::int64_t download, std::int64_t upload) {
    return QStringLiteral("Connected · ↓ %1 KB  ↑ %2 KB").arg(download / 1024).arg(upload / 1024);
}

}  // namespace

async::Task<void> Tunnel::monitorTick() {
    if (monitorBusy || busy || !current()) {
        co_return;
    }
    FlagGuard running(monitorBusy);
    std::exception_ptr failure;
    try {
        co_await monitorSteps();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && current() && !busy) {
        co_await recover(failure, "VPN engine unavailable", true);
    }
}

async::Task<void> Tunnel::monitorSteps() {
    co_await retryMonitor([this] { return counters(); }, [this] { return current() && !busy; },
                          clock());
    if (!current() || busy) {
        co_return;
    }
    monitorTicks += 1;
    if (monitorTicks % kCheckEvery == 0 || continuity.confirming) {
        const bool goOn = co_await monitorCheck();
        if (!goOn) {
            co_return;
        }
    }
    if (monitorTicks == 1 || monitorTicks % kReportEvery == 0) {
        const bool goOn = co_await monitorReport();
        if (!goOn) {
            co_return;
        }
    }
    if (current() && !busy && continuity.failures == 0) {
        show(trafficLine(downloadTotal, uploadTotal));
    }
}

async::Task<bool> Tunnel::monitorCheck() {
    const int generation = continuity.generation;
    const LinkHealth health = co_await checkLink(linkProbe(), probeUrls(), probeIPv4);
    if (!current() || busy) {
        co_return false;
    }
    const LinkAction action = continuity.observe(generation, health);
    if (action == LinkAction::stale) {
        co_return false;
    }
    if (health == LinkHealth::needsIPv4) {
        // Takes effect at the next connect; the running tunnel keeps going.
        policy.ipv4Only = true;
    }
    if (action == LinkAction::confirm) {
        redraw([this] { linkSuspect = true; });
        logEvent(QStringLiteral("Tunnel HTTPS checks failed (1/2)"));
        co_return false;
    }
    if (action == LinkAction::failover || action == LinkAction::rebind) {
        logEvent(QStringLiteral("Tunnel HTTPS checks failed (2/2): ") +
                 QString::fromUtf8(linkActionName(action).data(),
                                   static_cast<qsizetype>(linkActionName(action).size())));
        updateTray(QStringLiteral("waiting"));
        const bool failover = action == LinkAction::failover;
        if (failover) {
            async::spawn(sendHealth(false));
        }
        const std::string reason = failover ? "Internet unavailable" : "Network changed";
        co_await recover(std::make_exception_ptr(IoError(reason)), reason, failover);
        co_return false;
    }
    redraw([this] { linkSuspect = false; });
    updateTray(QStringLiteral("online"));
    co_return true;
}

async::Task<void> Tunnel::watch(ChildProcess* process, bool isEngine) {
    // The wait holds the exit's own state, so the process may be gone when it resumes, and
    // so may the controller when the exit came from its destruction.
    const std::shared_ptr<bool> alive = alive_;
    const ProcessExit exit = co_await process->exited();
    if (!*alive) {
        co_return;
    }
    if (!current() || busy) {
        // Most often the exit stop itself caused: stop clears `engine` before it kills.
        co_return;
    }
    logEvent(QStringLiteral("Engine exit: %1 code=%2")
                 .arg(isEngine ? QStringLiteral("tun") : QStringLiteral("bridge"))
                 .arg(exit.code));
    co_await stop("Engine stopped", isEngine);
    if (wantConnected) {
        schedule("Engine stopped", true);
    }
}

async::Task<void> Tunnel::checkRoute() {
    if (!mounted || !wantConnected || quitting || busy || routeCheckBusy) {
        co_return;
    }
    FlagGuard running(routeCheckBusy);
    const std::shared_ptr<UplinkWatch> watched = uplinkWatch;
    const std::optional<UplinkDescriptor> descriptor = co_await readRoute();
    auto stillWanted = [&] {
        return mounted && wantConnected && !quitting && !busy && uplinkWatch == watched;
    };
    if (!stillWanted() || !watched->observe(descriptor)) {
        co_return;
    }
    if (!engine) {
        // The tunnel is down and waiting to retry: the wait is cut short.
        logEvent(descriptor->empty() ? QStringLiteral("Uplink unavailable")
                                     : QStringLiteral("Uplink changed; reselecting interface"));
        policy.reset();
        retryAttempt = 0;
        cancelRetry();
        if (!stillWanted()) {
            co_return;
        }
        if (descriptor->empty()) {
            schedule("Waiting for network");
        } else {
            co_await begin();
        }
        co_return;
    }
    continuity.changed();
    if (!descriptor->empty()) {
        async::spawn(measure());
    }
    logEvent(QStringLiteral("Uplink changed; checking existing tunnel"));
}

}  // namespace vamu::tunnel
