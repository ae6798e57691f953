/*
 * Builds a whole colour scheme from the hue of one seed. The seed's own chroma and tone are
 * dropped: each palette has a fixed chroma, and a role is a fixed tone on one palette, chosen by
 * the dark flag. The seed itself therefore need not appear in the scheme.
 */
#include "app/core/theme/tonal_scheme.h"

#include <cmath>

namespace vamu::theme {

// The values fill the palettes in declaration order, from primary to error. Tertiary turns the hue
// by 60 degrees and wraps it, so 350 becomes 410 and then 50. Error keeps hue 25 whatever the
// seed.
TonalPalettes tonalSpotPalettes(Argb seed) {
    const double hue = Hct::fromArgb(seed).hue;
    return {{hue, 36.0}, {hue, 16.0}, {std::fmod(hue + 60.0, 360.0), 24.0},
            {hue, 6.0},  {hue, 8.0},  {25.0, 84.0}};
}

ColorScheme tonalSpotScheme(Argb seed, bool dark) {
    const TonalPalettes p = tonalSpotPalettes(seed);
    // Tones of each role as (light, dark).
    auto at = [dark](const TonalPalette& palette, double light, double darkTone) {
        return palette.tone(dark ? darkTone : light);
    };
    // The colour members have no default value, so a role added to the struct must also be
    // assigned here or it is read uninitialised.
    ColorScheme s;
    s.dark = dark;
    // A colour and its partner lie far apart in tone to keep text legible: 40 against 100 in
    // light, 80 against 20 in dark.
    s.primary = at(p.primary, 40, 80);
    s.onPrimary = at(p.primary, 100, 20);
    s.primaryContainer = at(p.primary, 90, 30);
    s.onPrimaryContainer = at(p.primary, 30, 90);
    s.secondary = at(p.secondary, 40, 80);
    s.onSecondary = at(p.secondary, 100, 20);
    s.secondaryContainer = at(p.secondary, 90, 30);
    s.onSecondaryContainer = at(p.secondary, 30, 90);
    s.tertiary = at(p.tertiary, 40, 80);
    s.onTertiary = at(p.tertiary, 100, 20);
    s.tertiaryContainer = at(p.tertiary, 90, 30);
    s.onTertiaryContainer = at(p.tertiary, 30, 90);
    s.error = at(p.error, 40, 80);
    s.onError = at(p.error, 100, 20);
    s.errorContainer = at(p.error, 90, 30);
    s.onErrorContainer = at(p.error, 30, 90);
    s.surface = at(p.neutral, 98, 6);
    s.onSurface = at(p.neutral, 10, 90);
    s.surfaceVariant = at(p.neutralVariant, 90, 30);
    s.onSurfaceVariant = at(p.neutralVariant, 30, 80);
    s.surfaceDim = at(p.neutral, 87, 6);
    s.surfaceBright = at(p.neutral, 98, 24);
    // From lowest to highest the containers move away from the mode's extreme: 100 down to 90 in
    // light, 4 up to 22 in dark.
    s.surfaceContainerLowest = at(p.neutral, 100, 4);
    s.surfaceContainerLow = at(p.neutral, 96, 10);
    s.surfaceContainer = at(p.neutral, 94, 12);
    s.surfaceContainerHigh = at(p.neutral, 92, 17);
    s.surfaceContainerHighest = at(p.neutral, 90, 22);
    s.inverseSurface = at(p.neutral, 20, 90);
    s.onInverseSurface = at(p.neutral, 95, 20);
    // The primary tones swapped, which gives the primary of the opposite mode.
    s.inversePrimary = at(p.primary, 80, 40);
    s.outline = at(p.neutralVariant, 50, 60);
    s.outlineVariant = at(p.neutralVariant, 80, 30);
    s.shadow = 0xFF000000u;
    s.scrim = 0xFF000000u;
    return s;
}

}  // namespace vamu::theme
