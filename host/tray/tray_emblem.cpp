#include "host/tray/tray_emblem.h"

#include <QString>

namespace vamu::host {

QIcon trayEmblem() {
    // Compiled in from the build's rendering (host/CMakeLists.txt); each size is drawn for its
    // size, which a scaled single picture is not at 16 pixels.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/vamunet/icon/%1/vamunet.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace vamu::host
