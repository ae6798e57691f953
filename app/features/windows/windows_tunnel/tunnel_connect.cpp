// Turning the wish for a tunnel into attempts (begin), and one attempt from the permission
// check to a verified tunnel (connect).

#include <QFileInfo>
#include <QHostAddress>

#include "app/core/async/combinators.h"
#include "app/core/async/loop.h"
#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/engine_paths.h"
#include "app/features/windows/windows_tunnel/engine/engine_process.h"
#include "app/features/windows/windows_tunnel/engine/engine_startup.h"
#include "app/features/windows/windows_tunnel/engine/loopback_port.h"
#include "app/features/windows/windows_tunnel/engine/profile_route.h"
#include "app/features/windows/windows_tunnel/engine/tunnel_config.h"
#include "app/features/windows/windows_tunnel/recovery_policy.h"
#include "app/features/windows/windows_tunnel/service/identity.h"
#include "app/features/windows/windows_tunnel/service/request.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;

namespace {

constexpr async::Millis kBusyRetry{1000};
constexpr async::Millis kRouteCheckPeriod{2000};
constexpr async::Millis kMonitorPeriod{2000};

}  // namespace

async::Task<void> Tunnel::begin() {
    if (engine || quitting || upgrading) {
        co_return;
    }
    if (loadingServers) {
        // The attempt starts when the first load ends (startHome).
        redraw([this] { wantConnected = true; });
        updateTray(QStringLiteral("waiting"));
        co_return;
    }
    if (busy) {
        // One short retry at most while an attempt, a load or a stop is running.
        if (wantConnected && !retryPending()) {
            armRetry(kBusyRetry);
        }
        co_return;
    }
    cancelRetry();
    if (!wantConnected) {
        policy.reset();
        retryAttempt = 0;
    }
    redraw([this] { wantConnected = true; });
    updateTray(QStringLiteral("waiting"));
    if (!serverId) {
        co_await load();
    }
    if (!wantConnected) {
        co_await cancel();
    } else if (!serverId) {
        schedule("No compatible route available");
    } else {
        co_await connect();
    }
}

bool Tunnel::current() const {
    return mounted && engine && engine.serial() == connectionEngine && wantConnected;
}

async::Task<bool> Tunnel::askHost(const char* method) {
    if (!host_) {
        co_return false;
    }
    channel::Value answer;
    try {
        answer = co_await callHost(method);
    } catch (const Failure&) {
        // An error or a missing method is as good as a refusal.
        co_return false;
    }
    co_return answer.asBool() == true;
}

async::Task<channel::Value> Tunnel::callHost(const char* method, channel::Value argument) {
    // The controller may be gone when the answer comes (a quit, the end of a test): then
    // nothing of it is touched.
    const std::shared_ptr<bool> alive = alive_;
    try {
        channel::Value answer = co_await host_->invoke(method, std::move(argument));
        if (*alive) {
            hostErrors_.erase(method);
        }
        co_return answer;
    } catch (const Failure& e) {
        if (*alive) {
            std::string& logged = hostErrors_[method];
            if (logged != e.what()) {
                logged = e.what();
                logEvent(
                    QString::fromStdString("Host " + std::string(method) + " failed: " + logged));
            }
        }
        throw;
    }
}

async::Task<void> Tunnel::connect() {
    // The attempt's own bookkeeping, kept whether or not the screen is there (as in stop).
    busy = true;
    redraw();
    show(QStringLiteral("Connecting…"));
    std::string phase = "permission";
    std::exception_ptr failure;
    try {
        co_await attempt(phase);
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr recoveryFailure;
    if (failure) {
        try {
            co_await attemptFailed(failure, phase);
        } catch (...) {
            recoveryFailure = std::current_exception();
        }
    }
    co_await finishAttempt();
    if (recoveryFailure) {
        std::rethrow_exception(recoveryFailure);
    }
}

// Every wait stands alone on its line (GCC 12 mishandles a co_await inside a condition), and
// what a wait can have changed is checked right after it. Each phase either goes on, ends the
// attempt quietly (false, none), or fails; `phase` names the one a failure belongs to.
async::Task<void> Tunnel::attempt(std::string& phase) {
    const bool permitted = co_await permissionPhase();
    if (!permitted) {
        co_return;
    }
    phase = "network route";
    std::optional<UplinkDescriptor> descriptor;
    const bool routed = co_await routePhase(descriptor);
    if (!routed) {
        co_return;
    }
    phase = "local port";
    controlPort = reserveLoopbackPort();
    controlSecret = token();

    phase = "control API";
    const Grant grant = co_await controlApiPhase(descriptor);

    phase = "server configuration";
    Json document = co_await configurationPhase(grant);
    if (!mounted || !wantConnected) {
        co_await stop();
        co_return;
    }
    if (policy.ipv4Only && !hasPreferIPv4(document)) {
        preferIPv4(document);
    }

    phase = "engine";
    const std::optional<ExitWatch> exits = co_await enginePhase(document);
    if (!exits) {
        co_return;
    }
    phase = "internet probe";
    const bool verified = co_await probePhase(document, *exits);
    if (verified) {
        connected();
    }
}

async::Task<bool> Tunnel::permissionPhase() {
    bool allowed = false;
    if (hostReady()) {
        allowed = co_await askHost("canStartTunnel");
    }
    if (!allowed) {
        wantConnected = false;
        show(QStringLiteral("Reopen as administrator to start the VPN."));
        co_return false;
    }
    if (!QFileInfo::exists(enginePath())) {
        wantConnected = false;
        show(QStringLiteral("VPN engine not installed"));
        co_return false;
    }
    if (preferences.killSwitch && !guardUp) {
        const bool raised = co_await askHost("startGuard");
        redraw([&] { guardUp = raised; });
        if (!guardUp) {
            wantConnected = false;
            show(QStringLiteral("Kill Switch unavailable. VPN not started."));
            co_return false;
        }
    }
    co_return wantConnected;
}

async::Task<bool> Tunnel::routePhase(std::optional<UplinkDescriptor>& descriptor) {
    if (!routeTimer) {
        routeTimer = std::make_unique<async::PeriodicTimer>(
            kRouteCheckPeriod, [this](int) { async::post([this] { async::spawn(checkRoute()); }); },
            clock());
    }
    descriptor = co_await readRoute();
    if (!mounted || !wantConnected || quitting) {
        co_return false;
    }
    if (descriptor) {
        uplinkWatch->current = descriptor;
        uplinkWatch->candidate.reset();
        if (descriptor->empty()) {
            schedule("Waiting for network");
            co_return false;
        }
    }
    co_return true;
}

async::Task<Grant> Tunnel::controlApiPhase(const std::optional<UplinkDescriptor>& descriptor) {
    const std::string requested = serverId.value_or(std::string());
    Json body = Json::object();
    body["hwid"] = hwid;
    body["serverId"] = requested;
    RequestOptions options;
    options.body = std::move(body);
    options.reconnectSource = descriptor ? descriptor->reconnectSource() : std::nullopt;
    const Json answer = co_await request(service(), "/api/app/server/connect", std::move(options));
    Grant grant = readGrant(answer, requested);
    sessionId = grant.sessionId;
    downloadTotal = 0;
    uploadTotal = 0;
    sessionSeconds = 0;
    sessionClock.stop();
    sessionClock.reset();
    co_return grant;
}

// Straight into the engine, or through one of the two bridges, which `bridge` then holds
// until the stop that ends this connection closes it.
async::Task<Json> Tunnel::configurationPhase(const Grant& grant) {
    ProfileRoute route = routeOf(grant);
    switch (route.kind) {
        case RouteKind::awg:
            co_return co_await bridge.awg(grant.profile, bridgeProgram("vamu-awg"), controlPort,
                                          controlSecret);
        case RouteKind::reality:
            co_return co_await bridge.start(
                std::move(*route.uri), bridgeProgram("vamu-xray"), controlPort, controlSecret,
                [this](std::string ipv4) { return uplinkFor(std::move(ipv4)); }, clock());
        case RouteKind::engine:
            break;
    }
    co_return tunnelConfig(grant.profile, controlPort, controlSecret);
}

async::Task<std::string> Tunnel::uplinkFor(std::string ipv4) {
    if (!host_) {
        co_return std::string();
    }
    channel::Value answer;
    try {
        answer = co_await callHost("uplinkForIPv4", channel::Value(std::move(ipv4)));
    } catch (const Failure&) {
        // The host knows no route to it: no uplink.
        co_return std::string();
    }
    const std::string* name = answer.asText();
    co_return name ? *name : std::string();
}

// Starts the engine and waits for its control API; none when the attempt is no longer current.
async::Task<std::optional<ExitWatch>> Tunnel::enginePhase(const Json& document) {
    auto process = co_await startEngine(enginePath(), document);
    engine.reset(std::move(process));
    connectionEngine = engine.serial();
    sessionClock.start();
    const ExitWatch exits = firstExit(*engine.get(), bridge.process.get());
    co_await waitForEngine(
        exits, [this] { return counters(); }, clock());
    if (!current()) {
        co_return std::nullopt;
    }
    co_await counters();
    co_return exits;
}

// The link check through the tunnel and the traffic it must have counted; true when the
// tunnel is proven.
async::Task<bool> Tunnel::probePhase(const Json& document, const ExitWatch& exits) {
    async::Stopwatch probeTime(clock());
    probeTime.start();
    probeIPv4 = policy.ipv4Only || hasPreferIPv4(document);
    const auto checked =
        co_await async::firstOf(checkLink(linkProbe(), probeUrls(), probeIPv4), awaitExit(exits));
    if (checked.index() == 1) {
        throw IoError("Engine exited during check");
    }
    const LinkHealth health = std::get<0>(checked);
    if (current()) {
        if (health == LinkHealth::online) {
            async::spawn(sendHealth(true, probeTime.elapsed().count()));
        } else if (health == LinkHealth::offline) {
            async::spawn(sendHealth(false));
        }
    }
    if (!current()) {
        co_return false;
    }
    if (health == LinkHealth::needsIPv4) {
        policy.ipv4Only = true;
        co_await recover(nullptr, "Retrying with IPv4");
        co_return false;
    }
    if (health != LinkHealth::online) {
        throw IoError("No network");
    }
    co_await counters();
    if (!current()) {
        co_return false;
    }
    if (downloadTotal <= 0 || uploadTotal <= 0) {
        throw FormatError("no traffic counted through the tunnel");
    }
    co_return true;
}

void Tunnel::connected() {
    continuity = TunnelContinuity{};
    linkSuspect = false;
    reportClock.reset();
    reportClock.start();
    retryAttempt = 0;
    policy.failures = 0;
    // The watches start once the attempt has ended: a process that exited during its last steps
    // is seen at once by its watch, which would drop the exit while `busy` is still set.
    async::post([this, alive = alive_, serial = engine.serial()] {
        if (!*alive || !engine || engine.serial() != serial) {
            return;
        }
        async::spawn(watch(engine.get(), true));
        if (bridge.process) {
            async::spawn(watch(bridge.process.get(), false));
        }
    });
    updateTray(QStringLiteral("online"));
    show(QStringLiteral("Connected"));
    save();
    monitorTicks = 0;
    monitorTimer = std::make_unique<async::PeriodicTimer>(
        kMonitorPeriod, [this](int) { async::post([this] { async::spawn(monitorTick()); }); },
        clock());
}

async::Task<void> Tunnel::attemptFailed(std::exception_ptr failure, const std::string& phase) {
    std::optional<int> code;
    std::string kind = "Error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        code = failureOsCode(e);
        kind = std::string(failureKind(e));
    } catch (...) {
    }
    const std::string codeText = code ? std::to_string(*code) : std::string("-");
    logEvent(QString::fromStdString("Start failed: " + phase + " " + kind + " code=" + codeText));
    const FailureOutcome outcome = classifyStartFailure(code, sessionId.has_value());
    co_await recover(failure, outcome.reason, outcome.rotate);
}

async::Task<void> Tunnel::finishAttempt() {
    busy = false;
    redraw();
    if (wantConnected) {
        co_return;
    }
    // The stop that cancel runs (or that the attempt ran itself) asks the host to exit after a
    // quit. An attempt that ended before anything was started or granted has no stop, so the
    // quit is carried out here; the host is asked once either way.
    if (engine || sessionId) {
        co_await cancel();
    }
    co_await releaseGuard();
    updateTray(QStringLiteral("off"));
    if (quitting) {
        co_await exitHost();
    }
}

async::Task<void> Tunnel::exitHost() {
    if (exitAsked_ || !host_) {
        co_return;
    }
    exitAsked_ = true;
    co_await host_->invoke("exit");
}

QString Tunnel::enginePath() const {
    return setup_.enginePath.isEmpty() ? tunnel::enginePath() : setup_.enginePath;
}

QString Tunnel::bridgeProgram(const char* baseName) const {
    return besideEngine(enginePath(), QString::fromLatin1(baseName));
}

}  // namespace vamu::tunnel
