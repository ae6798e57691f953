#pragma once
// What Settings shows for a state: language, theme, the switches and the App updates section.

#include <QVariantMap>

#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop {

// `themeMode`: the mode the user chose; `updatesShown`: the build has the update part.
QVariantMap settingsPage(const DesktopState& s, int themeMode, bool updatesShown);

}  // namespace vamu::desktop
