// Ending a tunnel and deciding what comes next: recover, stop, schedule, cancel and the
// release of the kill-switch guard.

#include "app/core/async/loop.h"
#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/recovery_policy.h"
#include "app/features/windows/windows_tunnel/service/request.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

namespace {

bool refused(const std::exception_ptr& failure) {
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AccessDenied&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

async::Task<void> Tunnel::recover(std::exception_ptr failure, std::string reason, bool rotate) {
    if (refused(failure)) {
        redraw([this] { wantConnected = false; });
        reason = "Session rejected";
    }
    co_await stop(reason);
    if (wantConnected) {
        schedule(reason, rotate);
    }
}

async::Task<void> Tunnel::stop(std::string message, bool engineGone) {
    if (busy && !engine && !sessionId) {
        // An attempt that failed before anything was started or granted.
        show(QString::fromStdString(message));
        co_return;
    }
    // Set and cleared whether or not the screen is still there: a stop that outlives the
    // screen still runs, and a controller disposed meanwhile must not go on counting one.
    busy = true;
    stopping = true;
    redraw([this] { linkSuspect = false; });
    logEvent(QString::fromStdString(message));
    updateTray(wantConnected ? QStringLiteral("waiting") : QStringLiteral("off"));
    monitorTimer.reset();
    show(QStringLiteral("Disconnecting…"));
    co_await stopEngine(*this, controlRequest(), engineGone, clock());
    bridge.close();
    sessionClock.stop();
    bool reported = true;
    try {
        co_await report(true);
    } catch (...) {
        reported = false;
    }
    if (!reported) {
        message += " · Usage sync failed";
    }
    sessionId.reset();
    if (!wantConnected) {
        co_await releaseGuard();
    }
    busy = false;
    stopping = false;
    redraw();
    if (!wantConnected) {
        updateTray(QStringLiteral("off"));
    }
    show(QString::fromStdString(message));
    if (quitting) {
        co_await exitHost();
    }
}

void Tunnel::schedule(std::string reason, bool rotate) {
    if (!wantConnected || quitting || !mounted) {
        return;
    }
    if (rotate && policy.rotateAfterFailure()) {
        std::vector<std::string> ids;
        for (const ServerRecord& server : eligible()) {
            ids.push_back(textOf(*server, "id").value_or(std::string()));
        }
        if (const auto next = nextServer(ids, serverId)) {
            serverId = next;
        }
    }
    const int attempt = retryAttempt;
    retryAttempt = attempt + 1;
    const async::Millis delay = recoveryDelay(attempt, rotate);
    logEvent(
        QString::fromStdString(reason + "; retry in " + std::to_string(delay.count()) + " ms"));
    updateTray(QStringLiteral("waiting"));
    armRetry(delay);
    show(QString::fromStdString(retryStatus(reason, delay)));
}

void Tunnel::armRetry(async::Millis delay) {
    cancelRetry();
    retryTimer = std::make_unique<async::OneShotTimer>(
        delay,
        [this] {
            // Off the timer's own call, so that begin may cancel or replace the timer.
            async::post([this] {
                if (wantConnected && mounted) {
                    async::spawn(begin());
                }
            });
        },
        clock());
}

void Tunnel::cancelRetry() {
    if (retryTimer) {
        retryTimer->cancel();
    }
}

async::Task<void> Tunnel::cancel() {
    redraw([this] { wantConnected = false; });
    routeTimer.reset();
    uplinkWatch = std::make_shared<UplinkWatch>();
    cancelRetry();
    if (loadingServers) {
        updateTray(QStringLiteral("off"));
        show(QStringLiteral("Loading servers…"));
        if (quitting) {
            co_await exitHost();
        }
    } else if (busy) {
        // The running attempt sees the wish gone at its next check and tears down.
        show(QStringLiteral("Stopping…"));
    } else {
        co_await stop();
    }
}

async::Task<void> Tunnel::releaseGuard() {
    if (!guardUp) {
        co_return;
    }
    const bool down = co_await askHost("releaseGuard");
    redraw([&] { guardUp = !down; });
    if (guardUp) {
        show(QStringLiteral("Exit Vamunet to release the Kill Switch"));
    }
}

ControlRequest Tunnel::controlRequest() const {
    return [endpoint = service()](std::string path, int port, std::string secret) {
        RequestOptions options;
        options.port = port;
        options.secret = std::move(secret);
        return request(endpoint, std::move(path), std::move(options));
    };
}

async::Task<void> Tunnel::counters() {
    return tunnel::counters(*this, controlRequest());
}

}  // namespace vamu::tunnel
