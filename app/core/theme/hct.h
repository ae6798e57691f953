#pragma once
// The HCT colour space (hue and chroma of CAM16, tone of L*) under the standard viewing
// conditions of Material colour: D65 white, background L* 50, average surround. Tonal palettes
// are lines of constant hue and chroma in it.

#include <cstdint>

namespace vamu::theme {

using Argb = std::uint32_t;

struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;

    static Hct fromArgb(Argb argb);
    // The colour of this hue and tone with the chroma asked for, or the most the sRGB gamut
    // holds at that hue and tone when it holds less.
    static Argb solve(double hue, double chroma, double tone);
};

double lstarFromArgb(Argb argb);

}  // namespace vamu::theme
