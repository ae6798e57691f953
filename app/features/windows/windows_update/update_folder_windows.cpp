#include <QtGlobal>

#include "app/features/windows/windows_update/update_folder.h"

namespace vamu::update {

QString updateDir() {
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    return programFiles.isEmpty() ? QString() : programFiles + QStringLiteral("\\Vamunet Updates");
}

}  // namespace vamu::update
