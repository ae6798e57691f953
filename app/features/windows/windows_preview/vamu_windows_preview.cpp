/*
 * Keeps no theme mode of its own: it reads the shared DesktopTheme and passes on its change
 * signal, so bindings to themeMode read it again.
 */
#include "app/features/windows/windows_preview/vamu_windows_preview.h"

#include "app/core/app_values.h"

namespace vamu {

VamuWindowsPreview::VamuWindowsPreview(bool hostReady, QObject* parent)
    : QObject(parent), hostReady_(hostReady) {
    connect(&DesktopTheme::instance(), &DesktopTheme::modeChanged, this,
            &VamuWindowsPreview::themeModeChanged);
}

int VamuWindowsPreview::themeMode() const { return DesktopTheme::instance().mode(); }

}  // namespace vamu
