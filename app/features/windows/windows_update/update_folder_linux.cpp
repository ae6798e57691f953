#include "app/core/platform/update_location.h"
#include "app/features/windows/windows_update/update_folder.h"

namespace vamu::update {

// The host's installer launch uses the same folder.
QString updateDir() {
    return QString::fromLatin1(platform::kLinuxUpdateFolder);
}

}  // namespace vamu::update
