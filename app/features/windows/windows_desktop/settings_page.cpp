/*
 * Gathers what the Settings page shows into one map, taking the enabled and shown flags from the
 * shared rules. The theme mode and whether updates are shown come from the caller, not from the
 * state.
 */
#include "app/features/windows/windows_desktop/settings_page.h"

#include "app/features/windows/windows_desktop/settings_rules.h"

namespace vamu::desktop {

QVariantMap settingsPage(const DesktopState& s, int themeMode, bool updatesShown) {
    // Worked out once, so the four button entries below agree.
    const UpdateButton button = updateButton(s);
    return {{"burmese", s.burmese},
            {"themeMode", themeMode},
            {"killSwitch", s.killSwitch},
            {"killSwitchEnabled", killSwitchEnabled(s)},
            {"autoConnect", s.autoConnect},
            {"startWithWindows", s.startWithWindows},
            {"startHidden", s.startHidden},
            {"startHiddenShown", startMinimizedShown(s)},
            {"updatesShown", updatesShown},
            {"updateCheckEnabled", updateCheckEnabled(s)},
            {"updateButtonShown", button.shown},
            {"updateButtonLabel", button.label},
            {"updateButtonIcon", button.icon},
            {"updateButtonEnabled", button.enabled},
            {"downloading", s.downloadProgress.has_value()},
            {"downloadProgress", s.downloadProgress.value_or(0)},
            {"updateMessage", s.updateMessage}};
}

}  // namespace vamu::desktop
