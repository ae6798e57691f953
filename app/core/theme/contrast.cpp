#include "app/core/theme/contrast.h"

#include <algorithm>
#include <cmath>

namespace vamu::theme {

namespace {

double linear(Argb color, int shift) {
    const double c = static_cast<double>((color >> shift) & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(Argb color) {
    return 0.2126 * linear(color, 16) + 0.7152 * linear(color, 8) + 0.0722 * linear(color, 0);
}

double contrastRatio(Argb a, Argb b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Argb composite(Argb over, Argb under) {
    const double alpha = static_cast<double>(over >> 24) / 255.0;
    Argb out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const double o = (over >> shift) & 0xFF;
        const double u = (under >> shift) & 0xFF;
        out |= static_cast<Argb>(std::lround(o * alpha + u * (1 - alpha))) << shift;
    }
    return out;
}

Argb darkenedFor(Argb color, Argb against, double ratio) {
    if (contrastRatio(color, against) >= ratio) {
        return color;
    }
    const Hct hct = Hct::fromArgb(color);
    // Tone is L*, so each step darkens by the same amount to the eye; half a step of L* is
    // finer than one step of an 8-bit channel around these tones.
    for (double tone = hct.tone; tone > 0; tone -= 0.5) {
        const Argb shade = Hct::solve(hct.hue, hct.chroma, tone);
        if (contrastRatio(shade, against) >= ratio) {
            return shade;
        }
    }
    return 0xFF000000u;
}

}  // namespace vamu::theme
