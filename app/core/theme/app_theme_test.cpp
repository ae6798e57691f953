/*
 * Compares the finished light and dark themes with literal colours, so a changed palette value or
 * formula shows up as a different number. The tests go from the scheme, where fixed entries are
 * told apart from generated ones, to the component colours and then to interpolation between the
 * two themes.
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
    // Holds for both themes: secondary and error are the same constants, and the other entries
    // follow each theme's own palette.
    for (const AppTheme* t : {&light, &dark}) {
        EXPECT_EQ(t->scheme.secondary, 0xFF35D07Fu);
        EXPECT_EQ(t->scheme.error, 0xFFFF667Au);
        EXPECT_EQ(t->scheme.surface, t->surface);
        EXPECT_EQ(t->scheme.onSurface, t->text);
        EXPECT_EQ(t->scheme.onSurfaceVariant, t->muted);
        EXPECT_EQ(t->scheme.outline, t->border);
        // An opacity of 0.72 gives 183.6, rounded to 184, which is 0xB8.
        EXPECT_EQ(t->scheme.outlineVariant, (0xB8u << 24) | (t->border & 0xFFFFFFu));
        EXPECT_EQ(t->divider, t->border);
    }
    // What is not replaced comes from the seed's tonal palettes.
    EXPECT_EQ(light.scheme.primaryContainer, tonalSpotPalettes(kSeed).primary.tone(90));
    EXPECT_EQ(dark.scheme.surfaceContainerLow, tonalSpotPalettes(kSeed).neutral.tone(10));
    EXPECT_EQ(light.background, 0xFFFAFBFCu);
    EXPECT_EQ(dark.background, 0xFF07111Fu);
}

TEST(AppTheme, ExtensionAndComponents) {
    // The extra parentheses keep the macro from reading the commas inside the braces as separate
    // arguments.
    EXPECT_EQ(lightTheme().extension, (VamuThemeColors{0xFFF3F4F6, 0xFF475467, 0xFFFFFFFF}));
    EXPECT_EQ(darkTheme().extension, (VamuThemeColors{0xFF14263A, 0xFFA8B3C3, 0xFF0A1928}));
    EXPECT_EQ(darkTheme().components.switches.trackOff, 0xFF34465Au);
    EXPECT_EQ(lightTheme().components.switches.thumbOff, 0xFF667085u);
    EXPECT_EQ(lightTheme().components.navigationBar.indicator, 0x2E1268D5u);  // 18 %
    EXPECT_EQ(lightTheme().textStyles.bodyMedium.color, 0xFF475467u);
    EXPECT_DOUBLE_EQ(darkTheme().textStyles.headlineMedium.letterSpacing, -0.6);
}

TEST(AppTheme, LerpOfTheExtension) {
    const VamuThemeColors& light = lightTheme().extension;
    const VamuThemeColors& dark = darkTheme().extension;
    EXPECT_EQ(light.lerp(nullptr, 0.5), light);
    // The ends must come back exactly, with no loss from rounding.
    EXPECT_EQ(light.lerp(&dark, 0.0), light);
    EXPECT_EQ(light.lerp(&dark, 1.0), dark);
    const VamuThemeColors mid = light.lerp(&dark, 0.5);
    // 0xF3F4F6 and 0x14263A meet at 0x848D98 (halves rounded up).
    EXPECT_EQ(mid.fill, 0xFF848D98u);
    EXPECT_EQ(mid.muted, lerpArgb(0xFF475467, 0xFFA8B3C3, 0.5));
    // From white to 0x0A1928 the channel means are 132.5, 140 and 147.5, rounded to 133, 140 and
    // 148: 0x85, 0x8C and 0x94.
    EXPECT_EQ(mid.navBackground, 0xFF858C94u);
}

}  // namespace
}  // namespace vamu::theme
