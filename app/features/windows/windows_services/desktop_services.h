#pragma once
// DesktopServices: the service-page operations of the tunnel controller and the view model of
// their screens. It fetches the service's news (app configuration, feed, unread support
// replies), asks the screen for the one-time Notice dialog, runs the user's service tasks one at
// a time and builds the Inbox page. The news, and the flag that keeps its fetches one at a time,
// are its own; the rest, the flag of the running task included, is the controller's.

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/async/completer.h"
#include "app/core/async/task.h"

namespace vamu::tunnel {
class Tunnel;
}

namespace vamu::services {

class DesktopServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(QVariantMap inbox READ inbox NOTIFY changed)
    Q_PROPERTY(bool taskRunning READ taskRunning NOTIFY changed)

public:
    // Installs itself as the controller's news caller (housekeeping, catalogue load); the
    // controller must outlive it.
    explicit DesktopServices(tunnel::Tunnel& tunnel, QObject* parent = nullptr);
    ~DesktopServices() override;

    QVariantMap texts() const { return texts_; }
    QVariantMap inbox() const { return inbox_; }
    bool taskRunning() const;
    bool newsBusy() const { return newsBusy_; }
    // The last app configuration, the feed's messages shown on Windows, and the unread support
    // replies; each stays as it was when its fetch fails.
    const nlohmann::ordered_json& appConfig() const { return appConfig_; }
    const nlohmann::ordered_json& inboxMessages() const { return inboxMessages_; }
    int unreadChats() const { return unreadChats_; }

    // Refreshes the configuration, the feed and the unread count; never fails.
    async::Task<void> news();
    // Runs one user-started service task; a call while one runs is dropped. A failure becomes
    // the transient "Request not confirmed" message.
    async::Task<void> runTask(std::function<async::Task<void>()> task);
    // The identity body with "action": "READ", to the message's receipt, then the news again.
    async::Task<void> markRead(std::string id);

    Q_INVOKABLE void markReadClicked(const QString& id);
    // The Notice dialog closed: with "Got it" (true) or any other way.
    Q_INVOKABLE void noticeClosed(bool gotIt);

    void rebuild();

signals:
    void changed();
    // The screen opens the Notice dialog with this text and answers through noticeClosed.
    void noticeRequested(const QString& text);

private:
    async::Task<void> configuration();
    async::Task<void> feed();
    async::Task<void> unreadCount();
    async::Task<bool> askNotice(QString text);

    friend class ServicesTestDoor;

    tunnel::Tunnel& tunnel_;
    async::Completer<bool> notice_;
    QVariantMap texts_, inbox_;
    nlohmann::ordered_json appConfig_ = nlohmann::ordered_json::object();
    nlohmann::ordered_json inboxMessages_ = nlohmann::ordered_json::array();
    int unreadChats_ = 0;
    bool newsBusy_ = false;
};

}  // namespace vamu::services
