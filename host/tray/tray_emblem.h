#pragma once
// The product's icon for the tray and the window: the sizes the build renders from the one source
// picture, so the tray, the title bar and the installed menu entry show the same thing.

#include <QIcon>

namespace vamu::host {

QIcon trayEmblem();

}  // namespace vamu::host
