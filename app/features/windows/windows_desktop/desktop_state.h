#pragma once
// What the frame, Home, Servers and Settings read from the tunnel controller, and the actions
// they call on it. The controller fills one snapshot per redraw; the rules below read only that.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "app/core/async/task.h"

namespace vamu::desktop {

struct ServerRow {
    QString id;
    QString name;
    QString country;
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
    QJsonArray inboxMessages;
    int unreadChats = 0;
    std::optional<QString> latestRelease;  // a newer release the update check knows
    bool updateBusy = false;
    QString updateMessage;

    QString hwid;
    std::optional<QString> deviceBindingId;
    std::optional<QString> chatId;

    bool guardUp = false;
    bool killSwitch = false;
    bool autoConnect = false;
    bool startWithWindows = false;
    bool startHidden = false;
};

// The controller as the screens see it. `changed` fires after every change of its state.
class DesktopController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual DesktopState state() const = 0;
    virtual bool mounted() const = 0;

    virtual void setPage(int page) = 0;
    // Clears the composer, drops the ticket and the loaded flag, selects the conversation.
    virtual void selectChat(const std::optional<QString>& chatId) = 0;
    virtual void setBurmese(bool on) = 0;
    virtual void setKillSwitch(bool on) = 0;
    virtual void setAutoConnect(bool on) = 0;
    virtual void setStartWithWindows(bool on) = 0;
    virtual void setStartHidden(bool on) = 0;
    virtual void setServerId(const QString& id) = 0;
    virtual void save() = 0;
    virtual void show(const QString& status) = 0;

    virtual async::Task<void> begin() = 0;
    virtual void cancel() = 0;
    virtual void cancelRetry() = 0;
    virtual async::Task<void> stop() = 0;  // with its default message
    virtual async::Task<void> refreshCatalog() = 0;
    virtual async::Task<void> load() = 0;
    virtual async::Task<void> measure() = 0;
    // The host's "startup" method; true only when the host answered true.
    virtual async::Task<bool> startup(bool on) = 0;
    virtual void loadChat() = 0;  // the conversation load as a page task
    virtual void news() = 0;

signals:
    void changed();
};

}  // namespace vamu::desktop
