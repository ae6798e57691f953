/*
 * Keeps the chosen theme mode and announces only real changes, dropping out-of-range or repeated
 * values.
 */
#include "app/core/app_values.h"

namespace vamu {

DesktopTheme& DesktopTheme::instance() {
    static DesktopTheme theme;
    return theme;
}

void DesktopTheme::setMode(int mode) {
    if (mode < System || mode > Dark || mode == mode_) {
        return;
    }
    mode_ = mode;
    emit modeChanged();
}

}  // namespace vamu
