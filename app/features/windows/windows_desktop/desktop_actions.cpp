// What the controls of the frame, Home, Servers and Settings do: each one a controller operation.

#include <QVariant>

#include "app/core/app_values.h"
#include "app/core/channel/method_channel.h"
#include "app/features/windows/windows_desktop/desktop_layout.h"
#include "app/features/windows/windows_desktop/desktop_texts.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/home_rules.h"
#include "app/features/windows/windows_desktop/settings_rules.h"
#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::desktop {

// Support Chat takes the conversation selection and loads it as a task; Inbox runs the news
// refresh. Both come from the services part, when it has installed them.
void DesktopLayout::navigate(int index, const QVariant& chatId) {
    // A missing or null id means no conversation; toString() alone would turn it into an empty id.
    const std::optional<QString> chat =
        chatId.isValid() && !chatId.isNull() ? std::optional(chatId.toString()) : std::nullopt;
    const NavigatePlan plan = navigatePlan(current(), index, chat);
    // The index comes from the caller, so it is checked against the page count before it can reach
    // showPage().
    if (plan.ignored || index < 0 || index >= kPageCount) {
        return;
    }
    // The search is dropped only when the page really changes, so refreshing the current page
    // keeps it. It is cleared before showPage(), and a rebuild that follows sees it empty.
    if (index != tunnel_.fields().page) {
        search_.clear();
    }
    // The conversation is selected before the page shows, and opened only after both.
    if (plan.selectChat && news_) {
        news_->selectChat(chat ? std::optional(chat->toStdString()) : std::nullopt);
    }
    tunnel_.showPage(index);
    if (plan.loadChat && news_) {
        news_->openChat();
    }
    if (plan.loadNews && tunnel_.onNews) {
        tunnel_.onNews();
    }
}

// The search text is held here and not in the tunnel, so no signal from there announces it and the
// rebuild has to be called directly.
void DesktopLayout::setSearch(const QString& text) {
    if (text != search_) {
        search_ = text;
        rebuild();
    }
}

void DesktopLayout::homeAction() {
    // Needs the namespace, because this method's own name hides the free function that makes the
    // decision.
    switch (desktop::homeAction(current())) {
        case HomeAction::Cancel:
            async::spawn(tunnel_.cancel());
            break;
        case HomeAction::Begin:
            async::spawn(tunnel_.begin());
            break;
        case HomeAction::None:
            break;
    }
}

void DesktopLayout::chooseServer(const QString& id) {
    async::spawn(tunnel_.choose(id.toStdString()));
}

// Takes the first of the eligible ids. The rule for the control is tested again on a fresh
// snapshot, and the empty check guards first().
void DesktopLayout::chooseBest() {
    const DesktopState s = current();
    if (bestServerEnabled(s) && !s.eligibleIds.isEmpty()) {
        async::spawn(tunnel_.choose(s.eligibleIds.first().toStdString()));
    }
}

void DesktopLayout::refresh() {
    const DesktopState s = current();
    if (!showsRefresh(s.page) || !refreshEnabled(s)) {
        return;
    }
    if (s.page == ServersPage) {
        // While a connection is wanted only the catalog is refreshed; otherwise the full load
        // runs.
        async::spawn(s.wantConnected ? tunnel_.refreshCatalog() : tunnel_.load());
        return;
    }
    // The other pages refresh by navigating to themselves with the current conversation, so the
    // plan in navigate() decides what to load again.
    navigate(s.page, s.chatId ? QVariant(*s.chatId) : QVariant());
}

void DesktopLayout::refreshLatency() {
    if (refreshLatencyEnabled(current())) {
        async::spawn(tunnel_.measure());
    }
}

void DesktopLayout::setLanguage(bool burmese) {
    tunnel_.setPreference(&tunnel::Preferences::burmese, burmese);
}

void DesktopLayout::setThemeMode(int mode) {
    tunnel_.setThemeMode(mode);
}

void DesktopLayout::setKillSwitch(bool on) {
    // A change that arrives while the control is disabled is ignored, whatever the caller showed.
    if (killSwitchEnabled(current())) {
        tunnel_.setPreference(&tunnel::Preferences::killSwitch, on);
    }
}

void DesktopLayout::setAutoConnect(bool on) {
    tunnel_.setPreference(&tunnel::Preferences::autoConnect, on);
}

// The host is asked first and the preference is stored only after it agrees, so the stored value
// does not claim a startup entry that was refused. No host, an exception and any answer but true
// all count as a refusal.
async::Task<void> DesktopLayout::changeStartup(bool on) {
    bool accepted = false;
    if (channel::MethodChannel* host = tunnel_.host()) {
        try {
            const channel::Value answer = co_await host->invoke("startup", channel::Value(on));
            accepted = answer.asBool() == true;
        } catch (const std::exception&) {
            accepted = false;
        }
    }
    if (!accepted) {
        tunnel_.show(text(Text::StartupFailed, false));
        emit settingsChanged();  // the switch goes back to the stored value
        co_return;
    }
    // Tested after the wait, since the window may have gone while the host was answering.
    if (tunnel_.fields().mounted) {
        tunnel_.setPreference(&tunnel::Preferences::startWithWindows, on);
    }
}

// Returns at once; the coroutine stores the setting or reports the failure later.
void DesktopLayout::setStartWithWindows(bool on) {
    async::spawn(changeStartup(on));
}

void DesktopLayout::setStartHidden(bool on) {
    tunnel_.setPreference(&tunnel::Preferences::startHidden, on);
}

}  // namespace vamu::desktop
