/*
 * Builds the installer folder's path from the ProgramFiles variable and the shared folder name, or
 * gives an empty text when the variable is unset or empty.
 */
#include <QtGlobal>

#include "app/core/platform/update_location.h"
#include "app/features/windows/windows_update/update_folder.h"

namespace vamu::update {

QString updateDir() {
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    return programFiles.isEmpty() ? QString()
                                  : programFiles + QLatin1Char('\\') +
                                        QString::fromLatin1(platform::kUpdateFolderName);
}

}  // namespace vamu::update
