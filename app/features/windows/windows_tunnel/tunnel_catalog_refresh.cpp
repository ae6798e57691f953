// Refetching the catalogue while a tunnel runs, and moving off a server that has disappeared.

#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/latency_rules.h"
#include "app/features/windows/windows_tunnel/service/request.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

// Fetches the server list again while an engine runs and, when the selected server is no longer
// eligible, stops and connects to the first one left. A selected id that is still eligible leaves
// the connection alone. Nothing is fetched while busy is set, and a failure is only logged.
async::Task<void> Tunnel::refreshCatalog() {
    if (busy || !engine) {
        co_return;
    }
    const std::uint64_t running = engine.serial();
    const std::optional<std::string> selected = serverId;
    bool failed = false;
    try {
        RequestOptions options;
        options.body = identity();
        nlohmann::ordered_json answer =
            co_await request(service(), "/api/app/servers", std::move(options));
        // The answer is stale if the engine, the selection or busy changed during the request, and
        // servers then stays as it was.
        if (!mounted || engine.serial() != running || busy || serverId != selected) {
            co_return;
        }
        const ServerList ranked = rankServers(catalogServers(std::move(answer)), latencyMs.map());
        redraw([&] { servers = ranked; });
        for (const ServerRecord& r : eligible()) {
            if (textOf(*r, "id") == selected) {
                co_return;
            }
        }
        // begin returns at once while an engine is held, so the stop comes first.
        co_await stop();
        const ServerList left = eligible();
        serverId = left.empty() ? std::nullopt : textOf(*left.front(), "id");
        if (!serverId || !wantConnected) {
            co_await cancel();
        } else {
            co_await begin();
        }
    } catch (...) {
        failed = true;
    }
    if (failed) {
        logEvent(QStringLiteral("Catalogue refresh failed"));
    }
}

}  // namespace vamu::tunnel
