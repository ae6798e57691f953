#pragma once
// DesktopServices: the service-page operations of the tunnel controller and the view model of
// their screens. It fetches the service's news (app configuration, feed, unread support
// replies), asks the screen for the one-time Notice dialog, runs the user's service tasks one at
// a time, builds the Inbox page and holds the support chat (desktop_services.cpp for the news,
// desktop_chat.cpp for the chat). The news, the chat and the flags that keep their loads one at
// a time are its own; the rest, the flag of the running task included, is the controller's.

#include <QAbstractListModel>
#include <QByteArray>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/async/completer.h"
#include "app/core/async/task.h"
#include "app/core/utils/row_list_model.h"
#include "app/features/windows/windows_services/chat_state.h"

namespace vamu::tunnel {
class Tunnel;
}

namespace vamu::services {

class DesktopServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(QVariantMap inbox READ inbox NOTIFY changed)
    Q_PROPERTY(bool taskRunning READ taskRunning NOTIFY changed)
    // The Support Chat page: its own signals, sent only when it changed, so a redraw elsewhere
    // (traffic totals, latencies) leaves the conversation, its selection and the typing alone.
    Q_PROPERTY(QVariantMap chat READ chatView NOTIFY chatChanged)
    Q_PROPERTY(QAbstractListModel* chatMessages READ chatMessages CONSTANT)
    Q_PROPERTY(QString composer READ composer NOTIFY composerChanged)
    // The image viewer: open, image (a data URL).
    Q_PROPERTY(QVariantMap viewer READ viewer NOTIFY viewerChanged)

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
    // The conversation: its selection, ticket, other tickets, marks and composer.
    const ChatState& chatState() const { return chat_; }
    QVariantMap chatView() const { return chatPage_; }
    QAbstractListModel* chatMessages() { return &chatMessages_; }
    QVariantList chatMessageRows() const { return chatMessages_.rows(); }
    QString composer() const { return composer_; }
    QVariantMap viewer() const { return viewer_; }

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

    // The conversation `navigate` chose (none: the direct one); a different one resets the page.
    void selectChat(std::optional<std::string> chatId);
    // Navigation to Support Chat and its refresh button: the conversation loads as a task.
    void openChat();
    // Loads the device's tickets and picks the conversation; failures go to the caller.
    async::Task<void> chat();
    // Sends the composer's text, or with `photo` a picked image, to the conversation (opening
    // the direct conversation first when there is none), then loads it again.
    async::Task<void> sendChat(bool photo = false);
    // The image the user picks through the host and confirms, checked; none otherwise.
    async::Task<std::optional<QByteArray>> pick(QString title);
    // Downloads an attachment of the conversation, checks it and opens the viewer.
    async::Task<void> viewImage(std::string attachmentId);

    Q_INVOKABLE void setComposer(const QString& text);
    Q_INVOKABLE void sendClicked();
    Q_INVOKABLE void addImageClicked();
    Q_INVOKABLE void viewImageClicked(const QString& attachmentId);
    Q_INVOKABLE void closeViewer();

    void rebuild();

signals:
    void changed();
    // The screen opens the Notice dialog with this text and answers through noticeClosed.
    void noticeRequested(const QString& text);
    void chatChanged();
    void composerChanged();
    void viewerChanged();

private:
    async::Task<void> configuration();
    async::Task<void> feed();
    async::Task<void> unreadCount();
    async::Task<bool> askNotice(QString text);
    void rebuildChat();
    // The housekeeping tick's load: while the page shows and no task runs, failures unseen.
    async::Task<void> chatTick();

    friend class ServicesTestDoor;

    tunnel::Tunnel& tunnel_;
    async::Completer<bool> notice_;
    QVariantMap texts_, inbox_;
    bool shownTaskRunning_ = false;
    nlohmann::ordered_json appConfig_ = nlohmann::ordered_json::object();
    nlohmann::ordered_json inboxMessages_ = nlohmann::ordered_json::array();
    int unreadChats_ = 0;
    bool newsBusy_ = false;
    ChatState chat_;
    QVariantMap chatPage_, viewer_;
    QString composer_;  // as the screen last heard it
    RowListModel chatMessages_;
};

}  // namespace vamu::services
