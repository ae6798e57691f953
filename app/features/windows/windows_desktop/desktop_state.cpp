/*
 * Gathers the tunnel controller's fields, plus the news and update parts when they are given, into
 * one DesktopState value per read. The small fields are copied afresh each time, while the rows,
 * ranked ids and latencies go through caches kept in StateReader and are converted again only when
 * their source moved. The saving therefore depends on keeping one reader across reads; the free
 * readState makes a reader for a single call and converts everything. Latency changes gather in
 * the reader from read to read until takeLatencyChanges collects them.
 */
#include "app/features/windows/windows_desktop/desktop_state.h"

#include <QJsonDocument>
#include <chrono>
#include <utility>

#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_services/news_rules.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"

namespace vamu::desktop {

namespace {

// Keeps "absent" apart from "empty": no value stays no value, while an empty string becomes an
// empty QString that is still present.
std::optional<QString> qtext(const std::optional<std::string>& text) {
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

// A field for which textOf has no value becomes an empty string, so a ServerRow never needs a null
// check.
QString member(const nlohmann::ordered_json& row, const char* key) {
    return QString::fromStdString(tunnel::textOf(row, key).value_or(std::string()));
}

void readUpdates(const update::BetaUpdates& u, DesktopState& s) {
    if (u.release) {
        s.latestRelease = QString::fromStdString(u.release->version);
        // The size test guards the division. Both sides are cast first because integer division
        // would stay 0 until the end: 25 of 100 bytes gives 0.25. Without a running download or a
        // known size, downloadProgress stays unset.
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
    // The configuration crosses from one JSON library to the other as text. Anything but a JSON
    // object comes out as an empty object, so later lookups simply find nothing.
    s.appConfig =
        QJsonDocument::fromJson(QByteArray::fromStdString(news.appConfig().dump())).object();
    s.alerts = services::alerts(news.inboxMessages(), news.appConfig());
    s.unreadChats = news.unreadChats();
    s.chatId = qtext(news.chatState().chatId());
}

ServerRow serverRow(const nlohmann::ordered_json& row) {
    return {member(row, "id"), member(row, "name"), member(row, "country"),
            member(row, "protocol")};
}

}  // namespace

DesktopState readState(const tunnel::Tunnel& tunnel, const services::DesktopServices* news,
                       const update::BetaUpdates* updates) {
    return StateReader().read(tunnel, news, updates);
}

// The visible rows are the cached preview during the first load, else the catalogue, whose
// records never change in place: the same list of records is the same rows.
void StateReader::readRows(const tunnel::Tunnel& tunnel) {
    const tunnel::TunnelFields& t = tunnel.fields();
    // Both conditions are needed: a reload over a catalogue that already has servers keeps showing
    // those servers, not the preview.
    const bool preview = t.loadingServers && t.servers.empty();
    const bool serversMoved = t.servers != servers_;
    if (serversMoved) {
        servers_ = t.servers;
        eligibleIds_.clear();
        eligibleIds_.reserve(static_cast<qsizetype>(servers_.size()));
        for (const tunnel::ServerRecord& record : servers_) {
            eligibleIds_.append(member(*record, "id"));
        }
    }
    const bool previewMoved = preview && t.previewRows != previewRows_;
    // The rows are rebuilt in three cases: the source switched between preview and catalogue, the
    // catalogue moved while shown, or the preview moved while shown. When a first load ends with
    // servers, preview goes from true to false and the first case replaces the preview rows.
    if (preview != preview_ || (!preview && serversMoved) || previewMoved) {
        preview_ = preview;
        // The preview copy is dropped once the catalogue is shown. Nothing is lost by that, since
        // a return to the preview is caught by the change of preview_ alone.
        previewRows_ = preview ? t.previewRows : nlohmann::ordered_json();
        rows_.clear();
        rows_.reserve(static_cast<qsizetype>(t.servers.size()));
        tunnel.forEachVisibleRow([&](const nlohmann::ordered_json& row) {
            // Visible rows that are not JSON objects are skipped, so rows_ can be shorter than
            // what the tunnel lists.
            if (row.is_object()) {
                rows_.append(serverRow(row));
            }
        });
    }
}

// Latencies arrive one at a time while a catalogue of any size is listed: only the entries that
// changed are converted.
void StateReader::readLatency(const tunnel::LatencyTable& latency) {
    // No value here means a full reload, either because there is no earlier mark or because the
    // table cannot list the changes since it.
    const auto changed = latencySeen_ ? latency.changedSince(*latencySeen_) : std::nullopt;
    latencySeen_ = latency.mark();
    if (!changed) {  // the first read, or some were dropped: start over
        latency_.clear();
        for (const auto& [id, ms] : latency.map()) {
            latency_.insert(QString::fromStdString(id), ms);
        }
        // An unset list tells the taker that any latency may have changed. It stays unset until it
        // is taken, so smaller changes read in the meantime cannot hide the reload.
        latencyChanges_.reset();
        return;
    }
    for (const std::string& id : *changed) {
        const QString key = QString::fromStdString(id);
        // This is the value now, not the one at the time of the change. If an id went to 80 and
        // then 95 and is listed twice, the first pass stores 95 and the second finds it known and
        // skips it.
        const int ms = latency.at(id);
        const auto known = latency_.constFind(key);
        if (known != latency_.constEnd() && *known == ms) {
            continue;  // set again to the same value, or already taken from a later change
        }
        latency_.insert(key, ms);
        if (latencyChanges_) {
            latencyChanges_->append(key);
        }
    }
}

// Leaves an empty list behind, not an unset one, so that the next round starts from "nothing
// changed". Taking twice with no read between gives the real answer first and an empty list
// second, so one consumer has to act on each answer.
std::optional<QList<QString>> StateReader::takeLatencyChanges() {
    return std::exchange(latencyChanges_, QList<QString>());
}

DesktopState StateReader::read(const tunnel::Tunnel& tunnel, const services::DesktopServices* news,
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
    // The cast cuts off fractions: 59.9 seconds reads as 59.
    s.sessionSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(t.sessionClock.elapsed()).count();
    s.downloadTotal = t.downloadTotal;
    s.uploadTotal = t.uploadTotal;

    s.serverId = qtext(t.serverId);
    s.savedServerId = qtext(t.preferences.savedServerId);
    readRows(tunnel);
    // Qt containers share their data until one side is written. The reader's later edits detach
    // its own copy, so a snapshot that is still held keeps its old rows, ids and latencies.
    s.visibleRows = rows_;
    s.serversEmpty = t.servers.empty();
    s.eligibleIds = eligibleIds_;
    readLatency(t.latencyMs);
    s.latencyMs = latency_;
    s.measuring = t.measuring;

    s.hwid = QString::fromStdString(t.hwid);
    s.deviceBindingId = qtext(t.deviceBindingId);

    s.guardUp = t.guardUp;
    s.killSwitch = t.preferences.killSwitch;
    s.autoConnect = t.preferences.autoConnect;
    s.startWithWindows = t.preferences.startWithWindows;
    s.startHidden = t.preferences.startHidden;
    // Either part may be null; its fields then keep the defaults of DesktopState, such as no
    // alerts and no known release.
    if (news) {
        readNews(*news, s);
    }
    if (updates) {
        readUpdates(*updates, s);
    }
    return s;
}

}  // namespace vamu::desktop
