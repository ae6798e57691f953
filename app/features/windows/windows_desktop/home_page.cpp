/*
 * Builds the map Home binds to from one snapshot, combining the rules of home_rules and
 * frame_rules with the banner styled beforehand by the caller. The banner passed in must belong to
 * the same state, because its visibility is worked out here from the state while its markup is
 * taken as given.
 */
#include "app/features/windows/windows_desktop/home_page.h"

#include <QJsonValue>

#include "app/core/utils/country_flag.h"
#include "app/features/windows/windows_desktop/desktop_texts.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/home_rules.h"
#include "app/features/windows/windows_desktop/page_values.h"

namespace vamu::desktop {

QString homeBannerText(const DesktopState& s) {
    // Only a JSON true enables the banner; a missing entry, the string "true" or the number 1 does
    // not.
    if (s.appConfig.value(QStringLiteral("homeBannerEnabled")) != QJsonValue(true)) {
        return {};
    }
    // A value that is not a string reads as empty and blanks are trimmed, so a text of spaces
    // alone also hides the banner.
    return s.appConfig.value(QStringLiteral("homeBannerText")).toString().trimmed();
}

QVariantMap homePage(const DesktopState& s, const BannerTexts& banner) {
    const bool isConnected = connected(s);
    const std::optional<ServerRow> row = selectedRow(s);
    // Without a selected row the flag is looked up for an empty country.
    const flags::WindowsFlag flag = flags::windowsFlag(row ? row->country : QString());
    const Symbol chat = symbol(s, SupportChatPage);
    // The end iterator stands for both "no server chosen" and "not measured yet"; the colour below
    // then gets no value instead of a false 0 ms.
    const auto ms = s.serverId ? s.latencyMs.constFind(*s.serverId) : s.latencyMs.constEnd();
    return {
        {"bannerVisible", !homeBannerText(s).isEmpty()},
        {"bannerTicker", banner.ticker},
        {"bannerFull", banner.full},
        {"headline", headline(s)},
        // Colours are named by their theme entry, so they fade with the theme.
        {"headlineColor", isConnected ? "protectedGreen" : "primary"},
        {"timerActive", isConnected},
        {"connected", isConnected},
        {"connecting", s.wantConnected && !isConnected},
        {"actionEnabled", homeAction(s) != HomeAction::None},
        {"actionLabel", homeActionLabel(s)},
        {"foxName", foxAccessibleName(s)},
        {"serverName", row ? row->name : text(Text::Servers, s.burmese)},
        {"serverHasRow", row.has_value()},
        {"serverLatency", latencyText(s.latencyMs, s.serverId)},
        {"serverLatencyColor",
         latencyColorName(ms == s.latencyMs.constEnd() ? std::nullopt : std::optional<int>(*ms))},
        {"serverFlag", flagSource(flag)},
        {"serverFlagLabel", flag.label},
        {"traffic", trafficLine(s)},
        {"shortcutEnabled", shortcutEnabled(s)},
        {"chatBadge", chat.badge},
        {"chatBadgeVisible", chat.badgeVisible}};
}

}  // namespace vamu::desktop
