#include "app/features/windows/windows_desktop/desktop_state.h"

#include <chrono>

#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::desktop {

namespace {

std::optional<QString> qtext(const std::optional<std::string>& text) {
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

QString member(const nlohmann::ordered_json& row, const char* key) {
    return QString::fromStdString(tunnel::textOf(row, key).value_or(std::string()));
}

}  // namespace

DesktopState readState(const tunnel::Tunnel& t, int page) {
    DesktopState s;
    s.burmese = t.burmese();
    s.page = page;

    s.wantConnected = t.wantConnected;
    s.busy = t.busy;
    s.loadingServers = t.loadingServers;
    s.quitting = t.quitting;
    s.retryPending = t.retryTimer && t.retryTimer->isActive();
    s.retryAttempt = t.retryAttempt;
    s.status = t.status;
    s.trayState = t.trayState;
    s.engineRunning = static_cast<bool>(t.engine);
    s.sessionSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(t.sessionClock.elapsed()).count();
    s.downloadTotal = t.downloadTotal;
    s.uploadTotal = t.uploadTotal;

    s.serverId = qtext(t.serverId);
    s.savedServerId = qtext(t.preferences.savedServerId);
    s.visibleRows.reserve(static_cast<qsizetype>(t.servers.size()));
    t.forEachVisibleRow([&](const nlohmann::ordered_json& row) {
        if (row.is_object()) {
            s.visibleRows.append({member(row, "id"), member(row, "name"), member(row, "country"),
                                  member(row, "protocol")});
        }
    });
    s.serversEmpty = t.servers.empty();
    for (const tunnel::ServerRecord& record : t.eligible()) {
        s.eligibleIds.append(member(*record, "id"));
    }
    for (const auto& [id, ms] : t.latencyMs) {
        s.latencyMs.insert(QString::fromStdString(id), ms);
    }
    s.measuring = t.measuring;

    s.hwid = QString::fromStdString(t.hwid);
    s.deviceBindingId = qtext(t.deviceBindingId);

    s.guardUp = t.guardUp;
    s.killSwitch = t.killSwitch();
    s.autoConnect = t.autoConnect();
    s.startWithWindows = t.startWithWindows();
    s.startHidden = t.startHidden();
    return s;
}

}  // namespace vamu::desktop
