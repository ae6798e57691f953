#pragma once
// What Home shows for a state: the banner, the headline, the mascot's button, the server card,
// the traffic line and the shortcuts. A pure function of the snapshot and the styled banner.

#include <QString>
#include <QVariantMap>

#include "app/features/windows/windows_desktop/banner_markup.h"
#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop {

// The banner's text from the app configuration: empty unless the banner is enabled.
QString homeBannerText(const DesktopState& s);
// `banner` is bannerTexts(homeBannerText(s)), which the layout styles once per new text.
QVariantMap homePage(const DesktopState& s, const BannerTexts& banner);

}  // namespace vamu::desktop
