/*
 * Pins both built themes to exact ARGB values, so a change in the seed, the scheme generator or a
 * fixed colour shows up as a failed comparison. The scheme is checked in two halves: roles the
 * theme overrides with its own colours, and roles that still come from the seed's tonal palettes.
 * The remaining tests cover the extension colours, a few component colours derived from the same
 * values, and the blend between the light and the dark extension.
 */
#include "app/core/theme/app_theme.h"

#include <gtest/gtest.h>

namespace vamu::theme {
namespace {

TEST(AppTheme, FixedColoursReplaceTheGeneratedOnes) {
    const AppTheme& light = lightTheme();
    const AppTheme& dark = darkTheme();
    EXPECT_EQ(light.scheme.primary, 0xFF1268D5u);
    EXPECT_EQ(dark.scheme.primary, 0xFF4DA8FFu);
    EXPECT_EQ(light.scheme.onPrimary, 0xFFFFFFFFu);
    EXPECT_EQ(dark.scheme.onPrimary, 0xFF031525u);
    // Pointers in the list let one loop visit both themes without copying them; these two roles
    // have the same value in light and dark.
    for (const AppTheme* t : {&light, &dark}) {
        EXPECT_EQ(t->scheme.secondary, 0xFF35D07Fu);
        EXPECT_EQ(t->scheme.error, 0xFFFF667Au);
    }
    // The scheme's surfaces, texts and outlines are the theme's own colours; the variant
    // outline is the border at 72 % (0xB8).
    struct Fixed {
        // The rows below are filled by position and the five colours share one type, so two
        // swapped values would still compile.
        const AppTheme* theme;
        Argb surface, text, muted, border, outlineVariant;
    } fixed[] = {{&light, 0xFFFFFFFF, 0xFF101828, 0xFF475467, 0xFFE4E7EC, 0xB8E4E7EC},
                 {&dark, 0xFF0D1B2A, 0xFFF4F7FB, 0xFFA8B3C3, 0xFF26384D, 0xB826384D}};
    // Surface, text, muted and border are each compared in the theme's own field and in the scheme
    // role fed from it, so changing only one of the two fails here.
    for (const Fixed& f : fixed) {
        EXPECT_EQ(f.theme->surface, f.surface);
        EXPECT_EQ(f.theme->text, f.text);
        EXPECT_EQ(f.theme->muted, f.muted);
        EXPECT_EQ(f.theme->border, f.border);
        EXPECT_EQ(f.theme->scheme.surface, f.surface);
        EXPECT_EQ(f.theme->scheme.onSurface, f.text);
        EXPECT_EQ(f.theme->scheme.onSurfaceVariant, f.muted);
        EXPECT_EQ(f.theme->scheme.outline, f.border);
        EXPECT_EQ(f.theme->scheme.outlineVariant, f.outlineVariant);
        EXPECT_EQ(f.theme->divider, f.border);
    }
    // What is not replaced comes from the seed's tonal palettes (tones 90 and 10).
    EXPECT_EQ(light.scheme.primaryContainer, 0xFFD1E4FFu);
    EXPECT_EQ(dark.scheme.surfaceContainerLow, 0xFF191C20u);
    EXPECT_EQ(light.background, 0xFFFAFBFCu);
    EXPECT_EQ(dark.background, 0xFF07111Fu);
}

TEST(AppTheme, ExtensionAndComponents) {
    EXPECT_EQ(lightTheme().extension, (VamuThemeColors{0xFFF3F4F6, 0xFF475467, 0xFFFFFFFF}));
    EXPECT_EQ(darkTheme().extension, (VamuThemeColors{0xFF14263A, 0xFFA8B3C3, 0xFF0A1928}));
    EXPECT_EQ(darkTheme().components.switches.trackOff, 0xFF34465Au);
    EXPECT_EQ(lightTheme().components.switches.thumbOff, 0xFF667085u);
    // The light primary 0x1268D5 with a reduced alpha: 0.18 * 255 = 45.9, rounded to 46, which is
    // 0x2E.
    EXPECT_EQ(lightTheme().components.navigationBar.indicator, 0x2E1268D5u);  // 18 %
    EXPECT_EQ(lightTheme().textStyles.bodyMedium.color, 0xFF475467u);
    EXPECT_DOUBLE_EQ(darkTheme().textStyles.headlineMedium.letterSpacing, -0.6);
}

TEST(AppTheme, LerpOfTheExtension) {
    const VamuThemeColors& light = lightTheme().extension;
    const VamuThemeColors& dark = darkTheme().extension;
    // Without a second set of colours the blend returns the first one unchanged, even at 0.5.
    EXPECT_EQ(light.lerp(nullptr, 0.5), light);
    // Both ends must give the exact input colours, with no rounding drift.
    EXPECT_EQ(light.lerp(&dark, 0.0), light);
    EXPECT_EQ(light.lerp(&dark, 1.0), dark);
    const VamuThemeColors mid = light.lerp(&dark, 0.5);
    // 0xF3F4F6 and 0x14263A meet at 0x848D98 (halves rounded up).
    EXPECT_EQ(mid.fill, 0xFF848D98u);
    // Red shows the rounding: 0x47 and 0xA8 are 71 and 168, their mean 119.5 goes up to 120, which
    // is 0x78.
    EXPECT_EQ(mid.muted, 0xFF788495u);
    EXPECT_EQ(mid.navBackground, 0xFF858C94u);
}

}  // namespace
}  // namespace vamu::theme
