#include <QDir>

#include "app/core/files/app_folder.h"

namespace vamu::files {

QString appDataFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // XDG base-directory rules say relative paths are ignored.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/Vamunet");
}

}  // namespace vamu::files
