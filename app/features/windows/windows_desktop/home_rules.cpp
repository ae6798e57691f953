/*
 * Derives what Home says and does from a DesktopState snapshot: headline, button action and label,
 * server card, traffic line, latency texts and colours, and the mascot's motion and hit area. The
 * functions keep no state of their own, so equal input gives equal output. Most of the rules rest
 * on the order of their tests, where the first match wins, so moving a branch changes what the
 * user sees.
 */
#include "app/features/windows/windows_desktop/home_rules.h"

#include <cmath>

#include "app/features/windows/windows_desktop/desktop_texts.h"

namespace vamu::desktop {

// Both signals are needed: a tray state of "online" without a running engine does not count as
// connected.
bool connected(const DesktopState& s) {
    return s.trayState == QStringLiteral("online") && s.engineRunning;
}

QString volume(qint64 n) {
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * 1024;
    constexpr qint64 gib = mib * 1024;
    if (n >= gib) {
        return QString::number(static_cast<double>(n) / gib, 'f', 2) + QStringLiteral(" GB");
    }
    if (n < kib) {
        return QString::number(n) + QStringLiteral(" B");
    }
    // From here on n is at least 1024 and below one GB. MB keeps two decimals, while KB is an
    // integer division that drops the rest: 1536 gives "1 KB", 1572864 gives "1.50 MB".
    if (n >= mib) {
        return QString::number(static_cast<double>(n) / mib, 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(n / kib) + QStringLiteral(" KB");
}

LatencyBand latencyBand(std::optional<int> ms) {
    // A missing value and one below 1 share the None band. The upper bounds are inclusive: 100 is
    // Fast, 101 is Fair.
    if (!ms || *ms < 1) {
        return LatencyBand::None;
    }
    if (*ms <= 100) {
        return LatencyBand::Fast;
    }
    if (*ms <= 200) {
        return LatencyBand::Fair;
    }
    return *ms <= 500 ? LatencyBand::Slow : LatencyBand::Poor;
}

theme::Argb bandColor(LatencyBand band, bool dark) {
    switch (band) {
        case LatencyBand::None:
            // None leaves the switch for the neutral grey at the end.
            break;
        case LatencyBand::Fast:
            return dark ? 0xFF52DF9C : 0xFF087446;
        case LatencyBand::Fair:
            return dark ? 0xFFFFDA54 : 0xFF846300;
        case LatencyBand::Slow:
            return dark ? 0xFFFFAA57 : 0xFFAC4800;
        case LatencyBand::Poor:
            return dark ? 0xFFFF828B : 0xFFBC2337;
    }
    return dark ? 0xFFA6AFBF : 0xFF626974;
}

theme::Argb latencyColor(std::optional<int> ms, bool dark) {
    return bandColor(latencyBand(ms), dark);
}

QString latencyText(const QHash<QString, int>& latencyMs, const std::optional<QString>& id) {
    if (!id || !latencyMs.contains(*id)) {
        return QStringLiteral("—");
    }
    return QString::number(latencyMs.value(*id)) + QStringLiteral(" ms");
}

QString timerText(qint64 seconds) {
    // Two is a minimum width, so hours grow past 99 instead of wrapping: 3725 gives "01:02:05",
    // 360000 gives "100:00:00".
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two((seconds / 60) % 60) + QLatin1Char(':') +
           two(seconds % 60);
}

QString headline(const DesktopState& s) {
    const bool my = s.burmese;
    if (connected(s)) {
        return text(Text::Protected, my);
    }
    // A pending retry is tested before the attempt count, so the reason for the wait shows until
    // the timer fires, and "Reconnecting" only after that. The prefixes are matched in English
    // whatever the display language.
    if (s.wantConnected && s.retryPending) {
        if (s.status.startsWith(QStringLiteral("Waiting for network"))) {
            return text(Text::WaitingForNetwork, my);
        }
        if (s.status.startsWith(QStringLiteral("DNS unavailable"))) {
            return text(Text::DnsUnavailable, my);
        }
        return text(Text::ConnectionLost, my);
    }
    if (s.wantConnected && s.retryAttempt >= 1) {
        return text(Text::Reconnecting, my);
    }
    if (s.wantConnected) {
        return text(Text::Connecting, my);
    }
    if (s.loadingServers) {
        return text(Text::LoadingServers, my);
    }
    // Only this one status is translated; any other reaches the user as it stands.
    if (my && s.status == text(Text::NotConnected, false)) {
        return text(Text::NotConnected, true);
    }
    return s.status;
}

HomeAction homeAction(const DesktopState& s) {
    if (s.wantConnected) {
        return HomeAction::Cancel;
    }
    // Loading servers does not block a start, though other busy work does.
    if (!s.busy || s.loadingServers) {
        return HomeAction::Begin;
    }
    return HomeAction::None;
}

QString homeActionLabel(const DesktopState& s) {
    if (connected(s)) {
        return text(Text::TapToDisconnect, s.burmese);
    }
    if (s.wantConnected) {
        return text(Text::CancelConnect, s.burmese);
    }
    return text(Text::TapToConnect, s.burmese);
}

QString foxAccessibleName(const DesktopState& s) {
    return text(s.wantConnected ? Text::Disconnect : Text::Connect, s.burmese);
}

std::optional<ServerRow> selectedRow(const DesktopState& s) {
    // A serverId that matches no row does not fall back to savedServerId.
    const std::optional<QString>& wanted = s.serverId ? s.serverId : s.savedServerId;
    if (wanted) {
        for (const ServerRow& row : s.visibleRows) {
            if (row.id == *wanted) {
                return row;
            }
        }
    }
    // While the list loads, its first row fills the card.
    if (s.loadingServers && !s.visibleRows.isEmpty()) {
        return s.visibleRows.first();
    }
    return std::nullopt;
}

QString trafficLine(const DesktopState& s) {
    if (!connected(s)) {
        return {};
    }
    return QStringLiteral("↓  ") + volume(s.downloadTotal) + QStringLiteral("       ↑  ") +
           volume(s.uploadTotal);
}

FoxMotion foxMotion(bool isConnected, bool connecting) {
    // Connecting wins even when isConnected is also true.
    if (connecting) {
        return FoxMotion::Repeat;
    }
    return isConnected ? FoxMotion::PlayOnce : FoxMotion::Rest;
}

double foxAmplitude(bool isConnected) {
    return isConnected ? 22.0 : 7.0;
}

bool foxHit(double x, double y, double width, double height) {
    constexpr double radius = 95.0;
    // The target is a circle about the centre, edge included, and does not scale with the item: in
    // a 200 by 200 area (100, 5) hits and the corner (0, 0) misses.
    return std::hypot(x - width / 2.0, y - height / 2.0) <= radius;
}

}  // namespace vamu::desktop
