#include "app/features/windows/windows_desktop/settings_rules.h"

#include <algorithm>

#include "app/features/windows/windows_desktop/home_rules.h"

namespace vamu::desktop {

double serverListHeight(double windowHeight, qsizetype rows) {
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
    return !s.busy && !s.wantConnected && !s.guardUp;
}

bool startMinimizedShown(const DesktopState& s) {
    return s.startWithWindows;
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
