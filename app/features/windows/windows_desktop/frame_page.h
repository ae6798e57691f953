#pragma once
// What the window frame shows for a state: the navigation entries and the top bar. Pure
// functions of the snapshot; the layout publishes them when they change.

#include <QVariantList>
#include <QVariantMap>

#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop {

// One entry a page: title, icon, badge, whether the badge shows, whether it is the page shown.
QVariantList navigationEntries(const DesktopState& s);
QVariantMap framePage(const DesktopState& s);

}  // namespace vamu::desktop
