#include "app/features/windows/windows_desktop/desktop_state.h"

#include <QJsonDocument>
#include <chrono>

#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_services/news_rules.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"

namespace vamu::desktop {

namespace {

std::optional<QString> qtext(const std::optional<std::string>& text) {
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

QString member(const nlohmann::ordered_json& row, const char* key) {
    return QString::fromStdString(tunnel::textOf(row, key).value_or(std::string()));
}

void readUpdates(const update::BetaUpdates& u, DesktopState& s) {
    if (u.release) {
        s.latestRelease = QString::fromStdString(u.release->version);
        if (u.downloaded && u.release->bytes > 0) {
            s.downloadProgress =
                static_cast<double>(*u.downloaded) / static_cast<double>(u.release->bytes);
        }
    }
    s.installerReady = u.installerFile.has_value();
    s.updateBusy = u.updateBusy;
    s.updateMessage = u.updateMessage.value_or(QString());
}

void readNews(const services::DesktopServices& news, DesktopState& s) {
    s.appConfig =
        QJsonDocument::fromJson(QByteArray::fromStdString(news.appConfig().dump())).object();
    s.alerts = services::alerts(news.inboxMessages(), news.appConfig());
    s.unreadChats = news.unreadChats();
    s.chatId = qtext(news.chatState().chatId());
}

}  // namespace

DesktopState readState(const tunnel::Tunnel& tunnel, const services::DesktopServices* news,
                       const update::BetaUpdates* updates) {
    const tunnel::TunnelFields& t = tunnel.fields();
    DesktopState s;
    s.burmese = t.preferences.burmese;
    s.page = t.page;
    s.taskRunning = t.taskRunning;

    s.wantConnected = t.wantConnected;
    s.busy = t.busy;
    s.loadingServers = t.loadingServers;
    s.quitting = t.quitting;
    s.retryPending = tunnel.retryPending();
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
    tunnel.forEachVisibleRow([&](const nlohmann::ordered_json& row) {
        if (row.is_object()) {
            s.visibleRows.append({member(row, "id"), member(row, "name"), member(row, "country"),
                                  member(row, "protocol")});
        }
    });
    s.serversEmpty = t.servers.empty();
    for (const tunnel::ServerRecord& record : tunnel.eligible()) {
        s.eligibleIds.append(member(*record, "id"));
    }
    for (const auto& [id, ms] : t.latencyMs) {
        s.latencyMs.insert(QString::fromStdString(id), ms);
    }
    s.measuring = t.measuring;

    s.hwid = QString::fromStdString(t.hwid);
    s.deviceBindingId = qtext(t.deviceBindingId);

    s.guardUp = t.guardUp;
    s.killSwitch = t.preferences.killSwitch;
    s.autoConnect = t.preferences.autoConnect;
    s.startWithWindows = t.preferences.startWithWindows;
    s.startHidden = t.preferences.startHidden;
    if (news) {
        readNews(*news, s);
    }
    if (updates) {
        readUpdates(*updates, s);
    }
    return s;
}

}  // namespace vamu::desktop
