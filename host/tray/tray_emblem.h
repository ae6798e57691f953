#pragma once
// The tray icon's picture, drawn here so that it is sharp at every size the shell asks for.

#include <QIcon>

namespace vamu::host {

QIcon trayEmblem();

}  // namespace vamu::host
