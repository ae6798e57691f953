#include "app/core/app_values.h"

namespace vamu {

bool launchedAtLogon = false;

async::Stopwatch& windowsStartup() {
    static async::Stopwatch stopwatch;
    return stopwatch;
}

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
