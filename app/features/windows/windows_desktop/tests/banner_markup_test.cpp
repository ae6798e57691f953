/*
 * Pins down how banner markup is parsed into styled runs, how runs become styled text and how the
 * ticker is laid out. Hand-written cases fix the individual rules, and a random comparison checks
 * the parser against a slow reference built on a regular expression. Expected runs are written in
 * the field order text, colour, bold, italic, underline.
 */
#include "app/features/windows/windows_desktop/banner_markup.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

namespace vamu::desktop {
namespace {

BannerRun plain(const char* text) {
    return {QString::fromUtf8(text)};
}

TEST(BannerMarkup, Forms) {
    EXPECT_EQ(parseBanner(QStringLiteral("a **x** b")),
              (QList<BannerRun>{plain("a "), {"x", std::nullopt, true}, plain(" b")}));
    // The six digits give only red, green and blue; the parser adds full opacity as the top byte
    // FF.
    EXPECT_EQ(parseBanner(QStringLiteral("[color=#FF0000]x[/color]")),
              (QList<BannerRun>{{"x", 0xFFFF0000u}}));
    // Tags match in either case, and an opening and its closing tag may differ in case.
    EXPECT_EQ(parseBanner(QStringLiteral("[I]x[/i][u]y[/U]")),
              (QList<BannerRun>{{"x", std::nullopt, false, true},
                                {"y", std::nullopt, false, false, true}}));
    // Contents of colour, italic and underline may span lines; bold may not.
    EXPECT_EQ(parseBanner(QStringLiteral("[i]a\nb[/i]")),
              (QList<BannerRun>{{"a\nb", std::nullopt, false, true}}));
    EXPECT_EQ(parseBanner(QStringLiteral("**a\nb**")), (QList<BannerRun>{plain("**a\nb**")}));
}

TEST(BannerMarkup, UnmatchedTagsStayAsWritten) {
    // Each text misses a form by one detail: no closing or opening tag, nothing between the stars,
    // five digits, digits that are not hexadecimal, or the closing tag of another form.
    const char* texts[] = {
        "[i]open", "close[/i]", "****", "[color=#12345]x[/color]", "[color=#gg0000]x[/color]",
        "** x",    "[u]x[/i]"};
    for (const char* text : texts) {
        EXPECT_EQ(parseBanner(QString::fromUtf8(text)), (QList<BannerRun>{plain(text)})) << text;
    }
}

TEST(BannerMarkup, NestingAndNearestClosingTag) {
    // Inner text keeps the styles around it: "b" is green, italic and bold, while " c" after the
    // italic ends is only green.
    EXPECT_EQ(parseBanner(QStringLiteral("[color=#00ff00][i]a **b**[/i] c[/color]")),
              (QList<BannerRun>{{"a ", 0xFF00FF00u, false, true},
                                {"b", 0xFF00FF00u, true, true},
                                {" c", 0xFF00FF00u}}));
    // Each form ends at its nearest closing tag, so the same tag does not nest.
    EXPECT_EQ(parseBanner(QStringLiteral("[i][i]a[/i][/i]")),
              (QList<BannerRun>{{"[i]a", std::nullopt, false, true}, plain("[/i]")}));
}

TEST(BannerMarkup, TextAtLevelEightIsPlain) {
    // The second argument is the starting level. At 7 the stars are still read and their content
    // lands on level 8; at 8 they are left as text.
    EXPECT_EQ(parseBanner(QStringLiteral("**x**"), 7),
              (QList<BannerRun>{{"x", std::nullopt, true}}));
    EXPECT_EQ(parseBanner(QStringLiteral("**x**"), 8), (QList<BannerRun>{plain("**x**")}));
    // Four nested forms bring the innermost text to level 4, still styled.
    const auto runs = parseBanner(QStringLiteral("[u][color=#0000ff][i]**deep**[/i][/color][/u]"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0], (BannerRun{"deep", 0xFF0000FFu, true, true, true}));
}

TEST(BannerMarkup, StyledTextEscapes) {
    // Characters special to HTML must come out escaped, or the banner's own text would be taken
    // for tags. The line break becomes a br tag.
    const auto runs = parseBanner(QStringLiteral("<b>&[color=#ff0000]**r**[/color]\nx"));
    EXPECT_EQ(bannerStyledText(runs),
              QStringLiteral("&lt;b&gt;&amp;<font color=\"#ff0000\"><b>r</b></font><br>x"));
}

// The markup as its defining expression reads it, each match's content read again one level
// deeper: the reference the scan must agree with.
void byExpression(const QString& text, int level, BannerRun style, QList<BannerRun>& runs) {
    // Groups 1 and 2 are the colour and its content, 3 bold, 4 italic and 5 underline. The lazy
    // quantifiers stop at the nearest closing tag, and the dot does not match a line break, which
    // keeps bold on one line.
    static const QRegularExpression forms(
        QStringLiteral(R"(\[color=(#[0-9a-f]{6})\]([\s\S]*?)\[/color\]|\*\*(.+?)\*\*|)"
                       R"(\[i\]([\s\S]*?)\[/i\]|\[u\]([\s\S]*?)\[/u\])"),
        QRegularExpression::CaseInsensitiveOption);
    // Adds a piece in the current style, dropping empty ones and joining neighbours of equal
    // style. "a[i][/i]b" therefore gives the single run "ab".
    auto plainText = [&](const QString& piece) {
        if (piece.isEmpty()) {
            return;
        }
        BannerRun run = style;
        run.text = piece;
        if (!runs.isEmpty()) {
            BannerRun last = runs.last();
            // With the texts made equal, the comparison below looks at the style alone.
            last.text = piece;
            if (last == run) {
                runs.last().text += piece;
                return;
            }
        }
        runs.append(run);
    };
    // Ends the recursion at the same depth as the parser, so deeper markup stays as text.
    if (level >= 8) {
        plainText(text);
        return;
    }
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : forms.globalMatch(text)) {
        plainText(text.mid(from, m.capturedStart() - from));
        BannerRun inner = style;
        QString content;
        // A group that took no part starts at -1, whereas an empty one has a real start. Testing
        // the start rather than the text keeps "[i][/i]" recognised as italic.
        if (m.capturedStart(1) >= 0) {
            // Drops the "#" and reads the rest as base 16, so "#a0B1c2" becomes 0xFFA0B1C2.
            inner.color = 0xFF000000u | m.captured(1).mid(1).toUInt(nullptr, 16);
            content = m.captured(2);
        } else if (m.capturedStart(3) >= 0) {
            inner.bold = true;
            content = m.captured(3);
        } else if (m.capturedStart(4) >= 0) {
            inner.italic = true;
            content = m.captured(4);
        } else {
            inner.underline = true;
            content = m.captured(5);
        }
        byExpression(content, level + 1, inner, runs);
        // What follows is plain until the next match, so a leftover closing tag stays as text.
        from = m.capturedEnd();
    }
    plainText(text.mid(from));
}

TEST(BannerMarkup, AgreesWithTheDefiningExpression) {
    // Whole tags, near misses and single characters, so that random joins often form valid, broken
    // and overlapping markup. A "*" beside "**" gives runs of three stars.
    const QString pieces[] = {"[color=#a0B1c2]",
                              "[color=#12345]",
                              "[/color]",
                              "[/COLOR]",
                              "**",
                              "*",
                              "[i]",
                              "[I]",
                              "[/i]",
                              "[u]",
                              "[/u]",
                              "[",
                              "]",
                              "x",
                              "\n"};
    // The fixed seed yields the same texts on each run, so a failure can be repeated.
    std::mt19937 random(21);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        QList<BannerRun> expected;
        byExpression(text, 0, BannerRun{}, expected);
        // Stops at the first difference and prints the markup that caused it.
        ASSERT_EQ(parseBanner(text), expected) << text.toStdString();
    }
}

TEST(BannerMarkup, TextPastTheLimitIsNotTaken) {
    const QString longText = QString(kBannerTextLimit, QLatin1Char('a')) + QStringLiteral("tail");
    ASSERT_EQ(parseBanner(longText).size(), 1);
    EXPECT_EQ(parseBanner(longText)[0].text.size(), kBannerTextLimit);
    // A pair of surrogates across the limit is left out whole.
    const QString cut = QString(kBannerTextLimit - 1, QLatin1Char('a')) + QString::fromUtf8("😀");
    // The emoji takes two UTF-16 units, and only the first would fit. Keeping it would leave half
    // a character, so the result is one unit short of the limit.
    EXPECT_EQ(parseBanner(cut)[0].text.size(), kBannerTextLimit - 1);
    // Hundreds of openings that close nothing stay as written.
    QString openings;
    // Makes 900 openings in 6300 characters; the limit must be at least that large for the text to
    // come back whole.
    for (int i = 0; i < 300; ++i) {
        openings += QStringLiteral("[i][u][color=#00ff00]");
    }
    EXPECT_EQ(parseBanner(openings), (QList<BannerRun>{BannerRun{openings}}));
}

TEST(BannerTicker, TextAndTiming) {
    // A run of line breaks turns into one space, whichever of the two characters it is made of,
    // and the one at the end is kept as a space.
    EXPECT_EQ(tickerText(QStringLiteral("a\r\n\r\nb\nc\r")), QStringLiteral("a b c "));
    const TickerLayout layout = tickerLayout(100.2, 19.5, 600);
    EXPECT_EQ(layout.segmentWidth, 157);
    EXPECT_EQ(layout.height, 24);
    EXPECT_EQ(layout.loopMs, 157 * 24);
    // 600 / 157 is about 3.8, so four segments cover the width and a fifth is added.
    EXPECT_EQ(layout.copies, 5);  // ceil(600 / 157) + 1
    // Even with no text and no width there is one copy.
    EXPECT_EQ(tickerLayout(0, 0, 0).copies, 1);
}

}  // namespace
}  // namespace vamu::desktop
