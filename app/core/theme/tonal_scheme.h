#pragma once
// Material Design 3 colour scheme of the tonal-spot variant, generated from one seed colour:
// five tonal palettes of the seed's hue and the scheme roles taken from them at fixed tones.

#include "app/core/theme/hct.h"

namespace vamu::theme {

struct TonalPalette {
    double hue = 0;
    double chroma = 0;
    Argb tone(double t) const { return Hct::solve(hue, chroma, t); }
};

struct TonalPalettes {
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;
};

TonalPalettes tonalSpotPalettes(Argb seed);

struct ColorScheme {
    bool dark = false;
    Argb primary, onPrimary, primaryContainer, onPrimaryContainer;
    Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    Argb error, onError, errorContainer, onErrorContainer;
    Argb surface, onSurface, onSurfaceVariant, surfaceVariant;
    Argb surfaceDim, surfaceBright;
    Argb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    Argb inverseSurface, onInverseSurface, inversePrimary;
    Argb outline, outlineVariant, shadow, scrim;
};

ColorScheme tonalSpotScheme(Argb seed, bool dark);

}  // namespace vamu::theme
