#include "app/features/windows/windows_update/update_folder.h"

namespace vamu::update {

// The host's installer launch uses the same folder (host/facilities/installer.h).
QString updateDir() {
    return QStringLiteral("/var/cache/vamunet/updates");
}

}  // namespace vamu::update
