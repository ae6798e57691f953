#pragma once
// Every text of the frame, Home, Servers and Settings in English and Burmese, in one table.
// Texts that stay English in both languages have the same entry twice.

#include <QString>
#include <QVariantMap>

namespace vamu::desktop {

enum class Text {
    Home,
    Servers,
    SupportChat,
    Inbox,
    Settings,
    Protected,
    WaitingForNetwork,
    DnsUnavailable,
    ConnectionLost,
    Reconnecting,
    Connecting,
    LoadingServers,
    NotConnected,
    TapToDisconnect,
    CancelConnect,
    TapToConnect,
    BestServer,
    RefreshLatency,
    Testing,
    LastDirectMs,
    ServersCount,
    Connected,
    Appearance,
    Language,
    Theme,
    ThemeSystem,
    ThemeLight,
    ThemeDark,
    English,
    Burmese,
    VpnConnection,
    KillSwitch,
    KillSwitchExplain,
    AutoConnect,
    WindowsStartup,
    StartWithWindows,
    StartMinimized,
    StartupFailed,
    AppUpdates,
    CheckForUpdates,
    BuildLine,
    UpdatePrefix,
    Back,
    Confirm,
    ProductName,
    Menu,
    Connect,
    Disconnect,
    Refresh,
    SearchServers,
    NoMatchingServers,
    Count_
};

QString text(Text key, bool burmese);

// The whole table in one language, keyed by the names QML uses.
QVariantMap textMap(bool burmese);

}  // namespace vamu::desktop
