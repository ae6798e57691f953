#pragma once
// Small values more than one page shows the same way.

#include <QString>
#include <optional>

#include "app/core/utils/country_flag.h"

namespace vamu::desktop {

// The flag picture's resource path; empty for the globe, which the page draws itself.
QString flagSource(const flags::WindowsFlag& flag);
// The theme entry of a latency's colour band ("latency0" and on), so it fades with the theme.
QString latencyColorName(std::optional<int> ms);

}  // namespace vamu::desktop
