/*
 * Builds the data folder's path from the LOCALAPPDATA environment variable.
 */
#include <QDir>

#include "app/core/files/app_folder.h"

namespace vamu::files {

QString appDataFolder() {
    return qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("\\Vamunet");
}

}  // namespace vamu::files
