#include <QDir>

#include "app/core/files/app_folder.h"

namespace vamu::files {

QString appDataFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The base directory specification ignores relative paths.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/Vamunet");
}

}  // namespace vamu::files
