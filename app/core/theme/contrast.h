#pragma once
// Legibility of one colour on another as WCAG 2 measures it, and the darker shade of a colour
// that reaches a given ratio, for status colours that must stay readable on light surfaces.

#include "app/core/theme/hct.h"

namespace vamu::theme {

// Relative luminance of the opaque sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(Argb color);
// (lighter + 0.05) / (darker + 0.05), from 1 to 21; alpha is ignored.
double contrastRatio(Argb a, Argb b);
// `over` painted with its own alpha on the opaque `under`.
Argb composite(Argb over, Argb under);
// The colour of the same HCT hue and chroma (as far as the gamut holds it) at the highest tone
// that reaches `ratio` against `against`; the colour itself when it already does.
Argb darkenedFor(Argb color, Argb against, double ratio);

}  // namespace vamu::theme
