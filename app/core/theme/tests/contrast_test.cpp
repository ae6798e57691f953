/*
 * Checks the contrast arithmetic on known pairs, then the search for a darker shade, and last the
 * colours that the two themes really put on each other. The first two tests use fixed colours
 * only, while the last reads the built themes, so a colour edited in a theme can fail there
 * although the arithmetic is right.
 */
#include "app/core/theme/contrast.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/theme/app_theme.h"

namespace vamu::theme {
namespace {

// Black and white give the largest ratio, (1 + 0.05) / (0 + 0.05) = 21, in either argument order,
// and a colour on itself gives 1.
TEST(Contrast, RatiosOfKnownPairs) {
    EXPECT_NEAR(contrastRatio(0xFF000000, 0xFFFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0xFFFFFFFF, 0xFF000000), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0xFF777777, 0xFF777777), 1.0, 1e-9);
    // The brand greens and the error red as they were drawn on the light theme.
    EXPECT_NEAR(contrastRatio(0xFF1AB982, 0xFFFAFBFC), 2.44, 0.01);
    EXPECT_NEAR(contrastRatio(0xFFFFFFFF, 0xFFFF667A), 2.83, 0.01);
    // Half-transparent white on black: alpha 0x80 is 128 of 255, so each channel becomes 128, or
    // 0x80, and the result is opaque. An opaque upper colour hides the lower one entirely.
    EXPECT_EQ(composite(0x80FFFFFF, 0xFF000000), 0xFF808080u);
    EXPECT_EQ(composite(0xFF123456, 0xFFABCDEF), 0xFF123456u);
}

TEST(Contrast, DarkenedShadesKeepTheirHueAndReachTheRatio) {
    // A colour added here must start below 4.5:1 on white. One that already passes comes back
    // unchanged, and the check that a slightly lighter tone falls short could then fail.
    for (Argb colour : {0xFF1AB982u, 0xFF4CAF50u, 0xFFFF667Au, 0xFF4DA8FFu}) {
        const Argb shade = darkenedFor(colour, 0xFFFFFFFF, 4.5);
        EXPECT_GE(contrastRatio(shade, 0xFFFFFFFF), 4.5) << std::hex << colour;
        // No darker than needed: half a step of tone lighter falls short.
        const Hct h = Hct::fromArgb(shade);
        EXPECT_LT(contrastRatio(Hct::solve(h.hue, h.chroma, h.tone + 0.6), 0xFFFFFFFF), 4.5)
            << std::hex << colour;
        // Hue is an angle, so the shorter way round counts: 359 and 1 differ by 358, and the
        // smaller of 358 and 2 is the real shift.
        const double hueShift = std::abs(h.hue - Hct::fromArgb(colour).hue);
        EXPECT_LT(std::min(hueShift, 360 - hueShift), 2.0) << std::hex << colour;
    }
    EXPECT_EQ(darkenedFor(0xFF101828, 0xFFFFFFFF, 4.5), 0xFF101828u) << "already readable";
}

// What every screen draws on what, in both themes: body text needs 4.5:1, large text (the
// 32-unit timer) 3:1.
TEST(Contrast, TheThemesTextsAreReadable) {
    for (const AppTheme* t : {&lightTheme(), &darkTheme()}) {
        const char* theme = t == &lightTheme() ? "light" : "dark";
        const StatusColors& s = t->status;
        struct Case {
            const char* what;
            Argb ink, ground;
            double needed;
        };
        // The ratio ignores alpha, so inks and grounds listed here have to be opaque; a
        // translucent one would first need composite() over what lies beneath it.
        const Case cases[] = {
            {"protected headline", s.protectedText, t->background, 4.5},
            {"headline", t->scheme.primary, t->background, 4.5},
            {"timer", t->text, t->background, 3.0},
            {"row title", t->text, t->surface, 4.5},
            {"selected row title", t->text, s.selectedRow, 4.5},
            {"connected label", s.connectedText, s.selectedRow, 4.5},
            {"row subtitle", t->muted, t->surface, 4.5},
            {"page text", t->muted, t->background, 4.5},
            {"badge", s.onBadge, s.badge, 4.5},
        };
        for (const Case& c : cases) {
            EXPECT_GE(contrastRatio(c.ink, c.ground), c.needed)
                << theme << " " << c.what << ": " << contrastRatio(c.ink, c.ground);
        }
    }
    // Exact values, since the ratio checks above would also accept a darkened shade in the dark
    // theme.
    EXPECT_EQ(darkTheme().status.protectedText, 0xFF1AB982u) << "the dark theme keeps its greens";
    EXPECT_EQ(darkTheme().status.connectedText, 0xFF4CAF50u);
}

}  // namespace
}  // namespace vamu::theme
