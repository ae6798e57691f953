// The usage and route-health reports of a session, and the monitor's report step.

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/service/request.h"
#include "app/features/windows/windows_tunnel/session_reports.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

namespace {

// Usage reports may fail for this long (in whole seconds) before the tunnel is rebuilt.
constexpr std::int64_t kUsageGraceSeconds = 60;

}  // namespace

async::Task<void> Tunnel::report(bool finished) {
    if (!sessionId) {
        co_return;
    }
    RequestOptions options;
    options.body =
        usagePayload(hwid, *sessionId, downloadTotal, uploadTotal, sessionSeconds, finished);
    co_await request(service(), "/api/app/usage/report", std::move(options));
}

async::Task<void> Tunnel::sendHealth(bool success, std::optional<std::int64_t> latencyMs) {
    if (!sessionId || !serverId) {
        co_return;
    }
    RequestOptions options;
    options.body = healthPayload(hwid, *serverId, *sessionId, success, latencyMs);
    // Nobody waits for this report, so the controller may be gone by the time it is answered.
    const std::shared_ptr<bool> alive = alive_;
    bool sent = true;
    try {
        co_await request(service(), "/api/app/server/route-health", std::move(options));
    } catch (...) {
        sent = false;
    }
    if (!*alive) {
        co_return;
    }
    if (!sent) {
        logEvent(QStringLiteral("Route report unavailable"));
    }
}

async::Task<bool> Tunnel::monitorReport() {
    std::exception_ptr failure;
    try {
        co_await report(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current() || busy) {
        co_return false;
    }
    if (!failure) {
        reportClock.reset();
        reportClock.start();
        co_return true;
    }
    bool refusal = false;
    std::string kind = "Error";
    try {
        std::rethrow_exception(failure);
    } catch (const AccessDenied&) {
        refusal = true;
    } catch (const std::exception& e) {
        kind = std::string(failureKind(e));
    } catch (...) {
    }
    const bool withinGrace = reportClock.elapsed().count() / 1000 < kUsageGraceSeconds;
    if (!refusal && withinGrace) {
        logEvent(QString::fromStdString("Usage delayed: " + kind));
        co_return true;
    }
    co_await recover(failure, "Usage sync unavailable");
    co_return false;
}

}  // namespace vamu::tunnel
