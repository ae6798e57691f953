/*
 * Turns a country flag into a picture URL and a latency into a theme entry name; 150 ms is band
 * Fair, so "latency2".
 */
#include "app/features/windows/windows_desktop/page_values.h"

#include "app/features/windows/windows_desktop/home_rules.h"

namespace vamu::desktop {

QString flagSource(const flags::WindowsFlag& flag) {
    // An empty string tells the page to draw the globe itself; otherwise "qrc" goes in front of
    // the picture's path to make a URL.
    return flag.globe ? QString() : QStringLiteral("qrc") + flag.picture;
}

QString latencyColorName(std::optional<int> ms) {
    return QStringLiteral("latency") + QString::number(static_cast<int>(latencyBand(ms)));
}

}  // namespace vamu::desktop
