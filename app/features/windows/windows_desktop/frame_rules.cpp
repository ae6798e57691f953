/*
 * Decides what the frame shows and allows, each rule being a function of its arguments alone. A
 * page is known by its index, which ties together the titles, the icons and the page constants.
 * Navigation is only planned here: the caller carries out the returned plan.
 */
#include "app/features/windows/windows_desktop/frame_rules.h"

#include "app/features/windows/windows_desktop/desktop_texts.h"

namespace vamu::desktop {

bool compactAt(double width) {
    // The limit itself counts as wide: 729.9 is compact, 730 is not.
    return width < kCompactBelow;
}

// Order matters here and in symbols(): the position in each list is the page index.
QStringList titles(bool burmese) {
    return {text(Text::Home, burmese), text(Text::Servers, burmese),
            text(Text::SupportChat, burmese), text(Text::Inbox, burmese),
            text(Text::Settings, burmese)};
}

QStringList symbols() {
    return {QStringLiteral("home"), QStringLiteral("dns"), QStringLiteral("chat"),
            QStringLiteral("notifications"), QStringLiteral("tune")};
}

Symbol symbol(const DesktopState& s, int index) {
    Symbol out;
    // An index out of range gives an empty icon, and the badge stays 0 and hidden.
    out.icon = symbols().value(index);
    if (index == SupportChatPage) {
        out.badge = s.unreadChats;
    } else if (index == InboxPage) {
        out.badge = s.alerts;
    }
    out.badgeVisible = out.badge > 0;
    return out;
}

NavigatePlan navigatePlan(const DesktopState& s, int index, const std::optional<QString>& chatId) {
    NavigatePlan plan;
    if (s.taskRunning || index < 0 || index >= kPageCount) {
        plan.ignored = true;
        return plan;
    }
    // An absent id counts as different from a set one, so opening the chat page without an id
    // while a conversation is selected also changes the selection.
    plan.selectChat = index == SupportChatPage && chatId != s.chatId;
    // Loads need both the hardware id and the device binding; without them the page still changes
    // but nothing is fetched.
    const bool identified = !s.hwid.isEmpty() && s.deviceBindingId.has_value();
    plan.loadChat = identified && index == SupportChatPage;
    plan.loadNews = identified && index == InboxPage;
    return plan;
}

bool showsRefresh(int page) {
    return page == ServersPage || page == SupportChatPage || page == InboxPage;
}

bool refreshEnabled(const DesktopState& s) {
    return !s.taskRunning && !s.busy;
}

bool progressVisible(const DesktopState& s) {
    return s.taskRunning || s.loadingServers;
}

QString updateLabel(const DesktopState& s) {
    if (!s.latestRelease) {
        return {};
    }
    return text(Text::UpdatePrefix, s.burmese) + *s.latestRelease;
}

bool updateLabelEnabled(const DesktopState& s) {
    return !s.updateBusy && !s.taskRunning;
}

bool shortcutEnabled(const DesktopState& s) {
    return s.deviceBindingId.has_value();
}

}  // namespace vamu::desktop
