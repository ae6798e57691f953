#pragma once
// The state the tunnel controller's algorithms are written in. The controller holds it
// privately and hands it out read-only (`Tunnel::fields`): the screens derive what they show
// from it, and only the controller's own operations change it.

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/async/clock.h"
#include "app/features/windows/windows_tunnel/engine/engine_counters.h"
#include "app/features/windows/windows_tunnel/engine/reality_bridge.h"
#include "app/features/windows/windows_tunnel/latency_probe.h"
#include "app/features/windows/windows_tunnel/latency_table.h"
#include "app/features/windows/windows_tunnel/link_health.h"
#include "app/features/windows/windows_tunnel/pages.h"
#include "app/features/windows/windows_tunnel/preferences.h"
#include "app/features/windows/windows_tunnel/recovery_policy.h"
#include "app/features/windows/windows_tunnel/server_record.h"

namespace vamu::tunnel {

// The engine fields (`engine`, `controlPort`, `controlSecret`, the totals, `sessionSeconds`,
// `sessionClock`) come from EngineFields, so the engine's reads work on the controller itself.
struct TunnelFields : EngineFields {
    explicit TunnelFields(async::Clock& clock) : reportClock(clock) {
        sessionClock = async::Stopwatch(clock);
    }

    // False once the screen is gone; a coroutine that resumes late checks it.
    bool mounted = true;
    QString status = QStringLiteral("VPN not connected");
    bool busy = false;
    bool wantConnected = false;
    bool loadingServers = false;
    bool quitting = false;
    bool upgrading = false;
    bool guardUp = false;
    bool stopping = false;
    bool linkSuspect = false;
    std::optional<std::string> serverId;
    std::string hwid;
    std::optional<std::string> deviceBindingId;
    std::optional<std::string> sessionId;
    RealityBridge bridge;  // the Reality or AmneziaWG bridge of the connection, if it needs one
    RecoveryPolicy policy;
    TunnelContinuity continuity;
    // Replaced by a new one at every cancel; a check that began with an older one drops out.
    std::shared_ptr<UplinkWatch> uplinkWatch = std::make_shared<UplinkWatch>();
    int retryAttempt = 0;
    int monitorTicks = 0;
    // The connect sequence's IPv4-only choice for the probes, kept for the whole connection.
    bool probeIPv4 = false;
    // The serial of the engine the running attempt or connection started (EngineSlot).
    std::uint64_t connectionEngine = 0;
    async::Stopwatch reportClock;
    bool monitorBusy = false;
    bool routeCheckBusy = false;
    QString trayState = QStringLiteral("off");
    Preferences preferences;  // autoConnect, killSwitch, burmese, notice, start..., savedServerId
    bool startedHidden = false;
    ServerList servers;
    nlohmann::ordered_json previewRows = nlohmann::ordered_json::array();
    LatencyTable latencyMs;
    bool measuring = false;
    int measurePass = 0;
    // The page the main window shows (Page); changed only through showPage.
    int page = HomePage;
    // A user-started service task runs (windows_services runs them one at a time).
    bool taskRunning = false;
};

}  // namespace vamu::tunnel
