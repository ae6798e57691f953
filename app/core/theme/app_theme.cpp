/*
 * Builds the light and dark themes as plain values. buildTheme() generates a scheme from the seed,
 * overwrites chosen entries with fixed colours or its arguments, and then derives the text,
 * component and status colours. The order counts, because later steps read earlier results: the
 * selected row is mixed before the text that must be readable on it. lightTheme() and darkTheme()
 * each keep one finished theme and return a reference to it.
 */
#include "app/core/theme/app_theme.h"

#include <algorithm>
#include <cmath>

#include "app/core/theme/contrast.h"

namespace vamu::theme {

namespace {

// Returns a signed int so that lerpArgb can subtract a larger channel from a smaller one without
// wrapping.
int channel(Argb c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

}  // namespace

Argb lerpArgb(Argb from, Argb to, double t) {
    Argb out = 0;
    for (int shift : {24, 16, 8, 0}) {
        const double value = channel(from, shift) + (channel(to, shift) - channel(from, shift)) * t;
        // From 0x47 to 0xA8 at 0.5: 71 + 97 * 0.5 = 119.5, rounded to 120, which is 0x78. The
        // clamp keeps a t outside 0 to 1 from spilling into the neighbouring channel.
        out |= static_cast<Argb>(std::clamp(static_cast<int>(std::lround(value)), 0, 255)) << shift;
    }
    return out;
}

Argb withOpacity(Argb color, double opacity) {
    // Replaces the colour's own alpha instead of scaling it. An opacity of 0.16 gives 40.8,
    // rounded to 41, which is 0x29.
    const auto alpha = static_cast<Argb>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
    return (alpha << 24) | (color & 0x00FFFFFFu);
}

VamuThemeColors VamuThemeColors::lerp(const VamuThemeColors* other, double t) const {
    if (!other) {
        return *this;
    }
    return {lerpArgb(fill, other->fill, t), lerpArgb(muted, other->muted, t),
            lerpArgb(navBackground, other->navBackground, t)};
}

AppTheme buildTheme(Brightness brightness, Argb fill, Argb text, Argb border, Argb background,
                    Argb muted, Argb surface) {
    const bool dark = brightness == Brightness::Dark;
    const Argb primary = dark ? 0xFF4DA8FF : 0xFF1268D5;
    const Argb navBackground = dark ? 0xFF0A1928 : 0xFFFFFFFF;

    AppTheme t;
    t.brightness = brightness;
    t.scheme = tonalSpotScheme(kSeed, dark);
    // These assignments must follow the line above, which sets the whole scheme; entries not named
    // here keep their generated tones.
    t.scheme.primary = primary;
    t.scheme.secondary = 0xFF35D07F;
    t.scheme.surface = surface;
    t.scheme.error = 0xFFFF667A;
    t.scheme.onPrimary = dark ? 0xFF031525 : 0xFFFFFFFF;
    t.scheme.onSurface = text;
    t.scheme.onSurfaceVariant = muted;
    t.scheme.outline = border;
    t.scheme.outlineVariant = withOpacity(border, 0.72);

    t.background = background;
    t.divider = border;
    t.disabled = withOpacity(text, 0.38);
    t.fill = fill;
    t.text = text;
    t.border = border;
    t.muted = muted;
    t.surface = surface;

    t.textStyles.headlineMedium = {text, 28, 700, -0.6, 1.15};
    t.textStyles.titleMedium = {text, 17, 700, 0, 0};
    t.textStyles.bodyMedium = {muted, 15, 400, 0, 1.42};
    t.textStyles.labelMedium = {muted, 12, 500, 0.2, 0};

    Components& c = t.components;
    c.chipSelected = withOpacity(primary, 0.16);
    // Thumb, track and outline, each as on and then off. The values go by position, so reordering
    // SwitchColors would mix them up without an error.
    c.switches = {0xFFFFFFFF, dark ? 0xFFCAD3DFu : 0xFF667085u,
                  0xFF35D07F, dark ? 0xFF34465Au : 0xFFD0D5DDu,
                  0xFF168F55, dark ? 0xFF718096u : 0xFF98A2B3u};
    c.navigationBar.background = navBackground;
    c.navigationBar.indicator = withOpacity(primary, 0.18);
    c.navigationBar.selectedLabel = primary;
    c.navigationBar.label = muted;
    c.navigationBar.selectedIcon = primary;
    c.navigationBar.icon = muted;

    t.extension = {fill, muted, navBackground};

    StatusColors& st = t.status;
    // Flattened to an opaque colour, because contrastRatio ignores alpha and connectedText is
    // measured against this row.
    st.selectedRow = composite(withOpacity(primary, 0.10), surface);
    st.protectedText = 0xFF1AB982;
    st.connectedText = 0xFF4CAF50;
    if (!dark) {
        st.protectedText = darkenedFor(st.protectedText, background, kReadableContrast);
        st.connectedText = darkenedFor(st.connectedText, st.selectedRow, kReadableContrast);
    }
    st.onBadge = 0xFFFFFFFF;
    // Done for both themes: the error red and the white text are the same in each, so the badge is
    // too.
    st.badge = darkenedFor(t.scheme.error, st.onBadge, kReadableContrast);
    return t;
}

const AppTheme& lightTheme() {
    // After the brightness come fill, text, border, background, muted and surface. All six share
    // one type, so a swapped pair would still compile.
    static const AppTheme theme = buildTheme(Brightness::Light, 0xFFF3F4F6, 0xFF101828, 0xFFE4E7EC,
                                             0xFFFAFBFC, 0xFF475467, 0xFFFFFFFF);
    return theme;
}

const AppTheme& darkTheme() {
    static const AppTheme theme = buildTheme(Brightness::Dark, 0xFF14263A, 0xFFF4F7FB, 0xFF26384D,
                                             0xFF07111F, 0xFFA8B3C3, 0xFF0D1B2A);
    return theme;
}

}  // namespace vamu::theme
