#pragma once
// What the frame, Home, Servers and Settings read from the tunnel controller: one snapshot per
// redraw, so that every rule is a plain function of it.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/features/windows/windows_tunnel/latency_table.h"
#include "app/features/windows/windows_tunnel/server_record.h"

namespace vamu::tunnel {
class Tunnel;
}
namespace vamu::services {
class DesktopServices;
}
namespace vamu::update {
class BetaUpdates;
}

namespace vamu::desktop {

struct ServerRow {
    QString id;
    QString name;
    QString country;
    QString protocol;
};

struct DesktopState {
    bool burmese = false;
    int page = 0;
    bool taskRunning = false;

    bool wantConnected = false;
    bool busy = false;
    bool loadingServers = false;
    bool quitting = false;
    bool retryPending = false;  // retryTimer exists, has not fired, is not cancelled
    int retryAttempt = 0;
    QString status = QStringLiteral("VPN not connected");
    QString trayState = QStringLiteral("off");
    bool engineRunning = false;
    qint64 sessionSeconds = 0;  // whole seconds of the session stopwatch, read now
    qint64 downloadTotal = 0;
    qint64 uploadTotal = 0;

    std::optional<QString> serverId;
    std::optional<QString> savedServerId;
    QList<ServerRow> visibleRows;
    bool serversEmpty = true;    // the catalogue itself, not the preview rows
    QList<QString> eligibleIds;  // ranked
    QHash<QString, int> latencyMs;
    bool measuring = false;

    QJsonObject appConfig;
    int alerts = 0;  // unread messages, plus one for a newer Windows build
    int unreadChats = 0;
    std::optional<QString> latestRelease;  // a newer release the update check knows
    bool installerReady = false;           // its verified installer is on disk
    bool updateBusy = false;
    QString updateMessage;
    std::optional<double> downloadProgress;  // 0 to 1 while the installer downloads

    QString hwid;
    std::optional<QString> deviceBindingId;
    std::optional<QString> chatId;

    bool guardUp = false;
    bool killSwitch = false;
    bool autoConnect = false;
    bool startWithWindows = false;
    bool startHidden = false;
};

// The controller's fields as the pages read them, taken now. The news and task fields come from
// `news` (the chat's selection too), the update fields from `updates`, when there are those
// parts.
DesktopState readState(const tunnel::Tunnel& tunnel,
                       const services::DesktopServices* news = nullptr,
                       const update::BetaUpdates* updates = nullptr);

// readState for a reader that reads again and again (the layout, at every change): the rows, the
// ranked ids and the latencies, which grow with the catalogue, are converted again only where
// the controller's have changed, and handed on unchanged (shared, not copied) otherwise.
class StateReader {
public:
    DesktopState read(const tunnel::Tunnel& tunnel, const services::DesktopServices* news = nullptr,
                      const update::BetaUpdates* updates = nullptr);

    // The ids whose latency changed since the last call, or none when any may have (the first
    // read, a latency dropped).
    std::optional<QList<QString>> takeLatencyChanges();

private:
    void readRows(const tunnel::Tunnel& tunnel);
    void readLatency(const tunnel::LatencyTable& latency);

    bool preview_ = false;
    tunnel::ServerList servers_;
    nlohmann::ordered_json previewRows_;
    QList<ServerRow> rows_;
    QList<QString> eligibleIds_;
    std::optional<tunnel::LatencyTable::Mark> latencySeen_;
    QHash<QString, int> latency_;
    std::optional<QList<QString>> latencyChanges_;
};

}  // namespace vamu::desktop
