/*
 * Connects the service pages to the tunnel controller: its hooks start the news and chat work as
 * coroutines, results are stored inside redraw, and the controller's changed signal runs rebuild,
 * which tells the screen what differs. newsBusy_ keeps news refreshes from overlapping, and a
 * failed fetch in one leaves the old data standing. Work the user starts goes through runTask,
 * which admits one task at a time and turns a failure into a toast.
 */
#include "app/features/windows/windows_services/desktop_services.h"

#include <algorithm>
#include <limits>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_services/news_rules.h"
#include "app/features/windows/windows_services/services_texts.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::services {

DesktopServices::DesktopServices(tunnel::Tunnel& tunnel, QObject* parent)
    : QObject(parent), tunnel_(tunnel) {
    tunnel_.onNews = [this] { async::spawn(news()); };
    tunnel_.onCatalogLoaded = [this] {
        // Catalogue loads fetch news only until a configuration with content is held.
        if (appConfig_.empty()) {
            async::spawn(news());
        }
    };
    tunnel_.onChatTick = [this] { async::spawn(chatTick()); };
    viewer_ = {{"open", false}};
    connect(&tunnel_, &tunnel::Tunnel::changed, this, &DesktopServices::rebuild);
    // The connection covers later changes; this call fills the pages for the first time.
    rebuild();
}

DesktopServices::~DesktopServices() {
    // The lambdas hold this, and the tunnel is a reference that can outlive the object.
    tunnel_.onNews = {};
    tunnel_.onCatalogLoaded = {};
    tunnel_.onChatTick = {};
}

bool DesktopServices::taskRunning() const {
    return tunnel_.fields().taskRunning;
}

// Runs at every change of the controller; the pages are announced only when they changed.
void DesktopServices::rebuild() {
    const bool my = tunnel_.burmese();
    QVariantMap texts = textMap(my);
    QVariantMap inbox = inboxPage(inboxMessages_, appConfig_, my);
    const bool task = taskRunning();
    if (texts != texts_ || inbox != inbox_ || task != shownTaskRunning_) {
        texts_ = std::move(texts);
        inbox_ = std::move(inbox);
        shownTaskRunning_ = task;
        emit changed();
    }
    // Outside the test above, since the chat compares and announces its own parts.
    rebuildChat();
}

async::Task<void> DesktopServices::news() {
    const tunnel::TunnelFields& t = tunnel_.fields();
    if (!t.mounted || t.hwid.empty() || !t.deviceBindingId || newsBusy_) {
        co_return;
    }
    // Stays set while the notice waits for its answer too, so a second refresh cannot ask over it
    // or replace notice_.
    newsBusy_ = true;
    co_await configuration();
    if (t.mounted) {
        co_await feed();
    }
    // On the chat page the conversation's own load zeroes the count.
    if (t.mounted && t.page != SupportChatPage) {
        co_await unreadCount();
    }
    newsBusy_ = false;
}

async::Task<void> DesktopServices::configuration() {
    tunnel::Tunnel& t = tunnel_;
    Json config;
    try {
        const Json answer = co_await t.desktopApi().call("/api/app-config", {});
        auto it = answer.find("config");
        if (it == answer.end() || !it->is_object()) {
            throw FormatError("config is not an object");
        }
        config = *it;
    } catch (const std::exception&) {
        co_return;  // the previous configuration stays
    }
    if (!t.fields().mounted) {
        co_return;
    }
    t.redraw([&] { appConfig_ = config; });
    const QString text = announcement(config);
    if (!announces(text, t.fields().preferences.notice, t.fields().taskRunning,
                   t.fields().startedHidden)) {
        co_return;
    }
    // Set before asking but saved only on a yes; a no empties it again.
    t.setNotice(text.toStdString());
    const bool gotIt = co_await askNotice(text);
    if (!t.fields().mounted) {
        co_return;
    }
    if (gotIt) {
        t.save();
    } else {
        // Not confirmed: it comes back at the next refresh.
        t.setNotice({});
    }
}

async::Task<bool> DesktopServices::askNotice(QString text) {
    // Made before the signal, because a slot may call noticeClosed while the emit is still
    // running. The wait uses a local copy, which a later assignment to notice_ does not touch.
    notice_ = async::Completer<bool>();
    const async::Completer<bool> answer = notice_;
    emit noticeRequested(text);
    co_return co_await answer.wait();
}

void DesktopServices::noticeClosed(bool gotIt) {
    notice_.complete(gotIt);
}

async::Task<void> DesktopServices::feed() {
    tunnel::Tunnel& t = tunnel_;
    // Filled aside and moved in at the end, so a failed call or a malformed answer leaves
    // inboxMessages_ whole.
    Json visible = Json::array();
    try {
        tunnel::CallOptions options;
        options.body = t.identity();
        const Json answer = co_await t.desktopApi().call("/api/messages/feed", std::move(options));
        for (const Json& message : rows(answer, "messages")) {
            if (visibleOnWindows(message)) {
                visible.push_back(message);
            }
        }
    } catch (const std::exception&) {
        co_return;  // the previous list stays
    }
    t.redraw([&] { inboxMessages_ = std::move(visible); });
}

async::Task<void> DesktopServices::unreadCount() {
    tunnel::Tunnel& t = tunnel_;
    int count = 0;
    try {
        tunnel::CallOptions options;
        options.body = t.identity();
        const Json answer =
            co_await t.desktopApi().call("/api/support-tickets/mine/unread", std::move(options));
        auto it = answer.find("count");
        // An absent or null count stands for 0; another type keeps the previous number through the
        // catch below.
        if (it != answer.end() && !it->is_null()) {
            if (!it->is_number_integer()) {
                throw FormatError("count is not a whole number");
            }
            // Clamped before the narrowing cast: -3 becomes 0 and 3000000000 becomes 2147483647.
            count = static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0,
                                                              std::numeric_limits<int>::max()));
        }
    } catch (const std::exception&) {
        co_return;
    }
    t.redraw([&] { unreadChats_ = count; });
}

async::Task<void> DesktopServices::runTask(std::function<async::Task<void>()> task) {
    tunnel::Tunnel& t = tunnel_;
    // A task asked for meanwhile is dropped, not queued. No wait lies between this test and
    // setting the flag, so two clicks cannot both pass.
    if (t.fields().taskRunning) {
        co_return;
    }
    t.setTaskRunning(true);
    bool failed = false;
    try {
        co_await task();
    } catch (...) {
        // Whatever the task threw ends here, so the flag is cleared below; left set, it would
        // block later tasks.
        failed = true;
    }
    if (failed) {
        t.toast(text(Text::RequestNotConfirmed, t.burmese()));
    }
    t.setTaskRunning(false);
}

async::Task<void> DesktopServices::markRead(std::string id) {
    Json body = tunnel_.identity();
    body["action"] = "READ";
    tunnel::CallOptions options;
    options.body = std::move(body);
    co_await tunnel_.desktopApi().call("/api/messages/" + pathSegment(id) + "/receipt",
                                       std::move(options));
    // Reads the inbox again from the service rather than marking the message locally; returns at
    // once if a refresh is already running.
    co_await news();
}

void DesktopServices::markReadClicked(const QString& id) {
    if (id.isEmpty()) {
        return;
    }
    // The id is held by value because the task goes on after this slot returns.
    async::spawn(runTask([this, id = id.toStdString()] { return markRead(id); }));
}

}  // namespace vamu::services
