#pragma once
// The rules of the Servers and Settings pages: what is enabled and how tall the list is.

#include <QString>

#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop {

inline constexpr int kServerRowHeight = 56;

// min(max(window height − 188, 132), 56 × rows)
double serverListHeight(double windowHeight, qsizetype rows);

bool bestServerEnabled(const DesktopState& s);
bool refreshLatencyEnabled(const DesktopState& s);
bool serverRowsEnabled(const DesktopState& s);
bool killSwitchEnabled(const DesktopState& s);
bool startMinimizedShown(const DesktopState& s);

// App updates: "Check for updates", and the Download or Upgrade button of a newer release.
bool updateCheckEnabled(const DesktopState& s);
struct UpdateButton {
    bool shown = false;
    QString label;  // "Download 9.21" or "Upgrade 9.21"
    QString icon;   // "download" or "install"
    bool enabled = false;
};
UpdateButton updateButton(const DesktopState& s);

// The row's subtitle and trailing text.
bool rowConnected(const DesktopState& s, const ServerRow& row);
QString rowLatencyText(const DesktopState& s, const ServerRow& row);

}  // namespace vamu::desktop
