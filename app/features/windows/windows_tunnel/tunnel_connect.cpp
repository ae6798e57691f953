// Turning the wish for a tunnel into attempts (begin), and one attempt from the permission
// check to a verified tunnel (connect).

#include <QFileInfo>
#include <QHostAddress>

#include "app/core/async/combinators.h"
#include "app/core/async/loop.h"
#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/engine_paths.h"
#include "app/features/windows/windows_tunnel/engine/engine_process.h"
#include "app/features/windows/windows_tunnel/engine/loopback_port.h"
#include "app/features/windows/windows_tunnel/engine/engine_startup.h"
#include "app/features/windows/windows_tunnel/engine/profile_uri.h"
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

// What the connect answer grants, checked before any of it is used.
struct Grant {
    std::string sessionId;
    std::string profile;
    bool wireguard = false;
};

Grant readGrant(const Json& answer, const std::string& requested) {
    const auto server = answer.find("server");
    if (server == answer.end() || !server->is_object()) {
        throw FormatError("connect answer without a server");
    }
    const auto id = server->find("id");
    if (id == server->end() || !id->is_string() || id->get<std::string>() != requested) {
        throw FormatError("connect answer for another server");
    }
    const auto session = server->find("usageSessionId");
    const auto config = server->find("config");
    if (session == server->end() || !session->is_string() || config == server->end() ||
        !config->is_string()) {
        throw FormatError("connect answer without a session or profile");
    }
    const auto protocol = server->find("protocol");
    const bool wireguard = protocol != server->end() && protocol->is_string() &&
                           protocol->get<std::string>() == "WIREGUARD";
    return Grant{session->get<std::string>(), config->get<std::string>(), wireguard};
}

bool isRealityProfile(const std::string& profile) {
    if (profile.rfind("vless://", 0) != 0) {
        return false;
    }
    const auto uri = parseProfileUri(profile);
    if (!uri) {
        return false;
    }
    const auto security = uri->query.find("security");
    return security != uri->query.end() && security->second == "reality";
}

// The uplink's own IPv4 address: the last part of the descriptor, when it is one.
std::optional<std::string> reconnectSource(const std::optional<std::string>& descriptor) {
    if (!descriptor) {
        return std::nullopt;
    }
    const std::string last = descriptor->substr(descriptor->rfind('/') + 1);
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(last)) ||
        address.protocol() != QAbstractSocket::IPv4Protocol) {
        return std::nullopt;
    }
    return last;
}

bool ipv4OnlyStrategy(const Json& document) {
    const auto dns = document.find("dns");
    if (dns == document.end() || !dns->is_object()) {
        return false;
    }
    const auto strategy = dns->find("strategy");
    return strategy != dns->end() && *strategy == "ipv4_only";
}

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
        if (wantConnected && !(retryTimer && retryTimer->isActive())) {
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
        answer = co_await host_->invoke(method);
    } catch (const Failure&) {
        // An error or a missing method is as good as a refusal.
        co_return false;
    }
    co_return answer.asBool() == true;
}

async::Task<void> Tunnel::connect() {
    redraw([this] { busy = true; });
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
// what a wait can have changed is checked right after it.
async::Task<void> Tunnel::attempt(std::string& phase) {
    bool allowed = false;
    if (hostReady()) {
        allowed = co_await askHost("canStartTunnel");
    }
    if (!allowed) {
        wantConnected = false;
        show(QStringLiteral("Reopen as administrator to start the VPN."));
        co_return;
    }
    if (!QFileInfo::exists(enginePath())) {
        wantConnected = false;
        show(QStringLiteral("VPN engine not installed"));
        co_return;
    }
    if (preferences.killSwitch && !guardUp) {
        const bool raised = co_await askHost("startGuard");
        redraw([&] { guardUp = raised; });
        if (!guardUp) {
            wantConnected = false;
            show(QStringLiteral("Kill Switch unavailable. VPN not started."));
            co_return;
        }
    }
    if (!wantConnected) {
        co_return;
    }

    phase = "network route";
    if (!routeTimer) {
        routeTimer = std::make_unique<async::PeriodicTimer>(
            kRouteCheckPeriod, [this](int) { async::post([this] { async::spawn(checkRoute()); }); },
            clock());
    }
    const std::optional<std::string> descriptor = co_await readRoute();
    if (!mounted || !wantConnected || quitting) {
        co_return;
    }
    if (descriptor) {
        uplinkWatch->current = descriptor;
        uplinkWatch->candidate.reset();
        if (descriptor->empty()) {
            schedule("Waiting for network");
            co_return;
        }
    }

    phase = "local port";
    controlPort = reserveLoopbackPort();
    controlSecret = token();

    phase = "control API";
    const std::string requested = serverId.value_or(std::string());
    Json body = Json::object();
    body["hwid"] = hwid;
    body["serverId"] = requested;
    RequestOptions options;
    options.body = std::move(body);
    options.reconnectSource = reconnectSource(descriptor);
    const Json answer = co_await request(service(), "/api/app/server/connect", std::move(options));
    const Grant grant = readGrant(answer, requested);
    sessionId = grant.sessionId;
    downloadTotal = 0;
    uploadTotal = 0;
    sessionSeconds = 0;
    sessionClock.stop();
    sessionClock.reset();

    phase = "server configuration";
    // The two bridges are not part of this build: such a profile fails the attempt openly.
    if (grant.wireguard) {
        throw StateError("the AmneziaWG bridge is not available in this build");
    }
    if (isRealityProfile(grant.profile)) {
        throw StateError("the Reality bridge is not available in this build");
    }
    Json document = tunnelConfig(grant.profile, controlPort, controlSecret);
    if (!mounted || !wantConnected) {
        co_await stop();
        co_return;
    }
    if (policy.ipv4Only && !ipv4OnlyStrategy(document)) {
        preferIPv4(document);
    }

    phase = "engine";
    auto process = co_await startEngine(enginePath(), document);
    engine.reset(std::move(process));
    connectionEngine = engine.serial();
    sessionClock.start();
    const ExitWatch exits = firstExit(*engine.get());
    co_await waitForEngine(exits, [this] { return counters(); }, clock());
    if (!current()) {
        co_return;
    }
    co_await counters();

    phase = "internet probe";
    async::Stopwatch probeTime(clock());
    probeTime.start();
    probeIPv4 = policy.ipv4Only || ipv4OnlyStrategy(document);
    const auto checked = co_await async::firstOf(checkLink(linkProbe(), probeUrls(), probeIPv4),
                                                 awaitExit(exits));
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
        co_return;
    }
    if (health == LinkHealth::needsIPv4) {
        policy.ipv4Only = true;
        co_await recover(nullptr, "Retrying with IPv4");
        co_return;
    }
    if (health != LinkHealth::online) {
        throw IoError("No network");
    }
    co_await counters();
    if (!current()) {
        co_return;
    }
    if (downloadTotal <= 0 || uploadTotal <= 0) {
        throw FormatError("no traffic counted through the tunnel");
    }
    connected();
}

void Tunnel::connected() {
    continuity = TunnelContinuity{};
    linkSuspect = false;
    reportClock.reset();
    reportClock.start();
    retryAttempt = 0;
    policy.failures = 0;
    async::spawn(watch(engine.get(), true));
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
    redraw([this] { busy = false; });
    if (wantConnected) {
        co_return;
    }
    // The stop that cancel runs asks the host to exit after a quit. An attempt that ended before
    // anything was started or granted has no stop, so the quit is carried out here.
    const bool stopped = engine || sessionId;
    if (stopped) {
        co_await cancel();
    }
    co_await releaseGuard();
    updateTray(QStringLiteral("off"));
    if (quitting && !stopped && host_) {
        co_await host_->invoke("exit");
    }
}

QString Tunnel::enginePath() const {
    return setup_.enginePath.isEmpty() ? tunnel::enginePath() : setup_.enginePath;
}

}  // namespace vamu::tunnel
