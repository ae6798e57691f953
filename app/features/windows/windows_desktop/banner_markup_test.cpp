/*
 * Checks the banner markup from both ends: the runs that parseBanner makes of a text, and the
 * styled text and ticker values made from them. The parsing tests compare whole lists of runs, so
 * they also fix where runs are split or joined. They cover each form alone, tags that close
 * nothing, nesting and the level at which parsing stops.
 */
#include "app/features/windows/windows_desktop/banner_markup.h"

#include <gtest/gtest.h>

namespace vamu::desktop {
namespace {

// Leaves the colour and the flags at their defaults. Elsewhere the braces follow the field order:
// text, colour, bold, italic, underline.
BannerRun plain(const char* text) {
    return {QString::fromUtf8(text)};
}

TEST(BannerMarkup, Forms) {
    EXPECT_EQ(parseBanner(QStringLiteral("a **x** b")),
              (QList<BannerRun>{plain("a "), {"x", std::nullopt, true}, plain(" b")}));
    EXPECT_EQ(parseBanner(QStringLiteral("[color=#FF0000]x[/color]")),
              (QList<BannerRun>{{"x", 0xFFFF0000u}}));
    EXPECT_EQ(parseBanner(QStringLiteral("[I]x[/i][u]y[/U]")),
              (QList<BannerRun>{{"x", std::nullopt, false, true},
                                {"y", std::nullopt, false, false, true}}));
    // Contents of colour, italic and underline may span lines; bold may not.
    EXPECT_EQ(parseBanner(QStringLiteral("[i]a\nb[/i]")),
              (QList<BannerRun>{{"a\nb", std::nullopt, false, true}}));
    EXPECT_EQ(parseBanner(QStringLiteral("**a\nb**")), (QList<BannerRun>{plain("**a\nb**")}));
}

TEST(BannerMarkup, UnmatchedTagsStayAsWritten) {
    const char* texts[] = {
        "[i]open", "close[/i]", "****", "[color=#12345]x[/color]", "[color=#gg0000]x[/color]",
        "** x",    "[u]x[/i]"};
    // One single run is expected, so a failed opening must not split the text around it. The
    // five-digit colour fails because its "]" is not where six digits would put it.
    for (const char* text : texts) {
        EXPECT_EQ(parseBanner(QString::fromUtf8(text)), (QList<BannerRun>{plain(text)})) << text;
    }
}

TEST(BannerMarkup, NestingAndNearestClosingTag) {
    EXPECT_EQ(parseBanner(QStringLiteral("[color=#00ff00][i]a **b**[/i] c[/color]")),
              (QList<BannerRun>{{"a ", 0xFF00FF00u, false, true},
                                {"b", 0xFF00FF00u, true, true},
                                {" c", 0xFF00FF00u}}));
    // Each form ends at its nearest closing tag, so the same tag does not nest.
    EXPECT_EQ(parseBanner(QStringLiteral("[i][i]a[/i][/i]")),
              (QList<BannerRun>{{"[i]a", std::nullopt, false, true}, plain("[/i]")}));
}

// The second argument is the level the scan starts at. From 7, the bold form is still recognised
// and its content is then appended at level 8, plain but with the bold style it was given.
TEST(BannerMarkup, TextAtLevelEightIsPlain) {
    EXPECT_EQ(parseBanner(QStringLiteral("**x**"), 7),
              (QList<BannerRun>{{"x", std::nullopt, true}}));
    EXPECT_EQ(parseBanner(QStringLiteral("**x**"), 8), (QList<BannerRun>{plain("**x**")}));
    // Four nested forms bring the innermost text to level 4, still styled.
    const auto runs = parseBanner(QStringLiteral("[u][color=#0000ff][i]**deep**[/i][/color][/u]"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0], (BannerRun{"deep", 0xFF0000FFu, true, true, true}));
}

TEST(BannerMarkup, StyledTextEscapes) {
    // The "<b>" typed in the text must come out escaped, while the tags made from the markup must
    // not.
    const auto runs = parseBanner(QStringLiteral("<b>&[color=#ff0000]**r**[/color]\nx"));
    EXPECT_EQ(bannerStyledText(runs),
              QStringLiteral("&lt;b&gt;&amp;<font color=\"#ff0000\"><b>r</b></font><br>x"));
}

TEST(BannerTicker, TextAndTiming) {
    // Breaks in a row give one space, and a break at the end leaves a space too.
    EXPECT_EQ(tickerText(QStringLiteral("a\r\n\r\nb\nc\r")), QStringLiteral("a b c "));
    const TickerLayout layout = tickerLayout(100.2, 19.5, 600);
    EXPECT_EQ(layout.segmentWidth, 157);
    EXPECT_EQ(layout.height, 24);
    EXPECT_EQ(layout.loopMs, 157 * 24);
    EXPECT_EQ(layout.copies, 5);  // ceil(600 / 157) + 1
    // Even with no text the segment is 56 wide, so this is ceil(0 / 56) + 1.
    EXPECT_EQ(tickerLayout(0, 0, 0).copies, 1);
}

}  // namespace
}  // namespace vamu::desktop
