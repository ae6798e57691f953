// What the controls of the frame, Home, Servers and Settings do.

#include <QVariant>

#include "app/core/app_values.h"
#include "app/features/windows/windows_desktop/desktop_layout.h"
#include "app/features/windows/windows_desktop/desktop_texts.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/home_rules.h"
#include "app/features/windows/windows_desktop/settings_rules.h"

namespace vamu::desktop {

void DesktopLayout::navigate(int index, const QVariant& chatId) {
    const DesktopState s = controller_.state();
    const std::optional<QString> chat =
        chatId.isValid() && !chatId.isNull() ? std::optional(chatId.toString()) : std::nullopt;
    const NavigatePlan plan = navigatePlan(s, index, chat);
    if (plan.ignored) {
        return;
    }
    if (plan.selectChat) {
        controller_.selectChat(chat);
    }
    controller_.setPage(index);
    if (plan.loadChat) {
        controller_.loadChat();
    }
    if (plan.loadNews) {
        controller_.news();
    }
}

void DesktopLayout::homeAction() {
    switch (desktop::homeAction(controller_.state())) {
        case HomeAction::Cancel:
            controller_.cancel();
            break;
        case HomeAction::Begin:
            async::spawn(controller_.begin());
            break;
        case HomeAction::None:
            break;
    }
}

async::Task<void> DesktopLayout::choose(QString id) {
    DesktopState s = controller_.state();
    if (s.busy || !s.eligibleIds.contains(id)) {
        co_return;
    }
    if (s.wantConnected && s.serverId == id) {
        co_return;
    }
    if (s.wantConnected) {
        controller_.cancelRetry();
        co_await controller_.stop();
        if (!controller_.state().wantConnected) {
            co_return;
        }
    }
    if (!controller_.mounted() || controller_.state().quitting) {
        co_return;
    }
    controller_.setServerId(id);
    controller_.save();
    co_await controller_.begin();
}

void DesktopLayout::chooseServer(const QString& id) {
    async::spawn(choose(id));
}

void DesktopLayout::chooseBest() {
    const DesktopState s = controller_.state();
    if (bestServerEnabled(s)) {
        async::spawn(choose(s.eligibleIds.first()));
    }
}

void DesktopLayout::refresh() {
    const DesktopState s = controller_.state();
    if (!showsRefresh(s.page) || !refreshEnabled(s)) {
        return;
    }
    if (s.page == ServersPage) {
        async::spawn(s.wantConnected ? controller_.refreshCatalog() : controller_.load());
        return;
    }
    navigate(s.page, s.chatId ? QVariant(*s.chatId) : QVariant());
}

void DesktopLayout::refreshLatency() {
    if (refreshLatencyEnabled(controller_.state())) {
        async::spawn(controller_.measure());
    }
}

void DesktopLayout::setLanguage(bool burmese) {
    controller_.setBurmese(burmese);
    controller_.save();
}

void DesktopLayout::setThemeMode(int mode) {
    DesktopTheme::instance().setMode(mode);
    controller_.save();
}

void DesktopLayout::setKillSwitch(bool on) {
    if (!killSwitchEnabled(controller_.state())) {
        return;
    }
    controller_.setKillSwitch(on);
    controller_.save();
}

void DesktopLayout::setAutoConnect(bool on) {
    controller_.setAutoConnect(on);
    controller_.save();
}

async::Task<void> DesktopLayout::changeStartup(bool on) {
    bool accepted = false;
    try {
        accepted = co_await controller_.startup(on);
    } catch (const std::exception&) {
        accepted = false;
    }
    if (!accepted) {
        controller_.show(text(Text::StartupFailed, false));
        emit changed();  // the switch goes back to the stored value
        co_return;
    }
    if (controller_.mounted()) {
        controller_.setStartWithWindows(on);
        controller_.save();
    }
}

void DesktopLayout::setStartWithWindows(bool on) {
    async::spawn(changeStartup(on));
}

void DesktopLayout::setStartHidden(bool on) {
    controller_.setStartHidden(on);
    controller_.save();
}

}  // namespace vamu::desktop
