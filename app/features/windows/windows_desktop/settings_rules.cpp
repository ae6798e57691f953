/*
 * Decides from a state snapshot which controls of the Servers and Settings pages are usable, and
 * what the update button and a row's latency say. The functions keep no state of their own.
 */
#include "app/features/windows/windows_desktop/settings_rules.h"

#include <algorithm>

#include "app/features/windows/windows_desktop/home_rules.h"
#include "app/features/windows/windows_update/update_texts.h"

namespace vamu::desktop {

double serverListHeight(double windowHeight, qsizetype rows) {
    // A 600 high window leaves 412: 5 rows take 280, and 20 rows are capped at 412. The floor of
    // 132 limits the cap, not the result, so one row still takes 56.
    return std::min(std::max(windowHeight - 188.0, 132.0),
                    static_cast<double>(kServerRowHeight) * static_cast<double>(rows));
}

bool bestServerEnabled(const DesktopState& s) {
    return !s.busy && !s.serversEmpty && !s.measuring && !s.eligibleIds.isEmpty();
}

bool refreshLatencyEnabled(const DesktopState& s) {
    return !s.measuring && !s.serversEmpty;
}

bool serverRowsEnabled(const DesktopState& s) {
    return !s.busy;
}

bool killSwitchEnabled(const DesktopState& s) {
    // The switch is locked from the moment a connection is wanted, and stays so while the guard is
    // up.
    return !s.busy && !s.wantConnected && !s.guardUp;
}

bool startMinimizedShown(const DesktopState& s) {
    return s.startWithWindows;
}

bool updateCheckEnabled(const DesktopState& s) {
    return !s.updateBusy;
}

UpdateButton updateButton(const DesktopState& s) {
    if (!s.latestRelease) {
        // The default button is hidden, disabled and without text.
        return {};
    }
    using update::UpdateText;
    const QString verb = update::updateText(
        s.installerReady ? UpdateText::Upgrade : UpdateText::Download, s.burmese);
    return {true, verb + QLatin1Char(' ') + *s.latestRelease,
            s.installerReady ? QStringLiteral("install") : QStringLiteral("download"),
            !s.updateBusy};
}

bool rowConnected(const DesktopState& s, const ServerRow& row) {
    return s.serverId == row.id && s.trayState == QStringLiteral("online");
}

QString rowLatencyText(const DesktopState& s, const ServerRow& row) {
    if (s.loadingServers) {
        return QStringLiteral("—");
    }
    return latencyText(s.latencyMs, row.id);
}

}  // namespace vamu::desktop
