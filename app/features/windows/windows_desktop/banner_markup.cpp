/*
 * Turns the banner markup into runs of equally styled text, and those runs into Qt styled text.
 * parseBanner cuts the text to its limit and hands it to a Scanner, which first tabulates where
 * the closing marks lie and then walks the text, calling itself for the content of each form with
 * the style gathered so far. bannerStyledText escapes each run and wraps it in tags. bannerTexts
 * takes this path twice, once with the line breaks flattened for the ticker and once with them
 * kept. tickerLayout stands apart and only does the ticker's arithmetic.
 */
#include "app/features/windows/windows_desktop/banner_markup.h"

#include <QRegularExpression>
#include <array>
#include <cmath>
#include <vector>

namespace vamu::desktop {

namespace {

// Also the bound on the recursion in scan(): starting from level 0, levels 0 to 7 look for forms
// and level 8 appends its text as it stands.
constexpr int kPlainLevel = 8;

// Passed down by const reference and copied for each form, so content inherits the styles around
// it and the outer style is unchanged once the form ends. No colour means that no colour form
// encloses the text.
struct Style {
    std::optional<theme::Argb> color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// The Unicode line and paragraph separators count as well, so bold cannot span them either.
bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// What the forms look for after their opening: the closing tags, "**" and line breaks.
enum Mark { ColorEnd, ItalicEnd, UnderlineEnd, Stars, LineBreak, kMarks };
// Indexed by Mark, so both must keep the same order. The line break entry is not used for
// matching, since isLineBreak() accepts several characters; find() takes its length as 1.
constexpr QLatin1StringView kMarkText[kMarks] = {
    QLatin1StringView("[/color]"), QLatin1StringView("[/i]"), QLatin1StringView("[/u]"),
    QLatin1StringView("**"), QLatin1StringView("\n")};

// A form found at a position: its content and the position just past its closing tag.
struct Form {
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype end = 0;
    // The complete style of the content, the outer one included, not just what this form adds.
    Style style;
};

// The scan keeps, for every position, where each mark next begins (one backward pass over
// the text), so trying a form is constant work and the whole scan is linear: a text full of
// opening tags that close nothing no longer searches to its end from each of them.
class Scanner {
public:
    Scanner(QStringView text, QList<BannerRun>& runs) : text_(text), runs_(runs) {
        const qsizetype n = text.size();
        for (auto& next : next_) {
            // One entry more than there are characters: the backward pass reads i + 1 at the last
            // character, and a search from the very end finds -1 there.
            next.assign(static_cast<std::size_t>(n) + 1, -1);
        }
        for (qsizetype i = n - 1; i >= 0; --i) {
            for (int m = 0; m < kMarks; ++m) {
                const bool here = m == LineBreak ? isLineBreak(text[i]) : at(i, kMarkText[m]);
                // For "a**" the row of Stars becomes 1, 1, -1, -1: from position 0 or 1 the next
                // "**" begins at 1, and after that there is none.
                next_[m][i] = here ? i : next_[m][i + 1];
            }
        }
    }

    // Works on the half-open range from `from` to `to`. Content is scanned with `to` at its own
    // closing tag, so a form inside cannot borrow a closing tag that lies outside its parent.
    void scan(qsizetype from, qsizetype to, int level, const Style& style) {
        if (level >= kPlainLevel) {
            append(from, to, style);
            return;
        }
        qsizetype plainFrom = from;
        qsizetype i = from;
        while (i < to) {
            const std::optional<Form> form = formAt(i, to, style);
            if (!form) {
                // An opening that forms nothing is stepped over but stays between plainFrom and i,
                // so it comes out later as written.
                ++i;
                continue;
            }
            // The text before the form must go in first, because runs_ is kept in text order.
            append(plainFrom, i, style);
            scan(form->from, form->to, level + 1, form->style);
            i = plainFrom = form->end;
        }
        append(plainFrom, to, style);
    }

private:
    bool at(qsizetype i, QLatin1StringView tag) const {
        return text_.mid(i).startsWith(tag, Qt::CaseInsensitive);
    }

    // The first `mark` that begins at or after `from` and ends by `to`, or -1. Later ones
    // begin later, so when the first does not fit, none does.
    qsizetype find(Mark mark, qsizetype from, qsizetype to) const {
        // Needed before the table is read: boldAt() may ask from i + 3 when the text ends at i +
        // 2, which is one past the last entry.
        if (from >= to) {
            return -1;
        }
        const qsizetype i = next_[mark][static_cast<std::size_t>(from)];
        const qsizetype length = mark == LineBreak ? 1 : kMarkText[mark].size();
        return i >= 0 && i + length <= to ? i : -1;
    }

    // "[color=#rrggbb]" … "[/color]".
    std::optional<Form> colorAt(qsizetype i, qsizetype to, const Style& outer) const {
        // Eight characters of "[color=#", six digits and "]". The digits sit at i + 8 to i + 13
        // and the bracket at i + 14; the length test runs first, so these reads stay inside the
        // range.
        constexpr qsizetype kOpening = 15;
        if (i + kOpening > to || !at(i, QLatin1StringView("[color=#")) ||
            text_[i + kOpening - 1] != QLatin1Char(']')) {
            return std::nullopt;
        }
        for (qsizetype d = i + 8; d < i + 14; ++d) {
            if (!isHexDigit(text_[d])) {
                return std::nullopt;
            }
        }
        const qsizetype close = find(ColorEnd, i + kOpening, to);
        if (close < 0) {
            return std::nullopt;
        }
        Style style = outer;
        // The digits are already checked, so the conversion cannot fail. The alpha is set to
        // opaque, "ff0000" giving 0xFFFF0000, and the colour replaces that of an outer form.
        style.color = 0xFF000000u | text_.mid(i + 8, 6).toUInt(nullptr, 16);
        return Form{i + kOpening, close, close + kMarkText[ColorEnd].size(), style};
    }

    // Non-empty content on one line, closed by the nearest "**" after it.
    std::optional<Form> boldAt(qsizetype i, qsizetype to, const Style& outer) const {
        if (i + 2 > to || !at(i, kMarkText[Stars])) {
            return std::nullopt;
        }
        // Starting at i + 3 demands at least one character of content. "****" therefore has no
        // closing mark, while "***x**" closes at 4 and has the content "*x".
        const qsizetype close = find(Stars, i + 3, to);
        if (close < 0) {
            return std::nullopt;
        }
        // A break before the nearest "**" rules the form out. Trying a later "**" would not help,
        // as the break would lie before that one too.
        const qsizetype lineBreak = find(LineBreak, i + 2, to);
        if (lineBreak >= 0 && lineBreak < close) {
            return std::nullopt;
        }
        Style style = outer;
        style.bold = true;
        return Form{i + 2, close, close + 2, style};
    }

    // Shared by italic and underline; `flag` names the member of Style to set. Content may be
    // empty here: "[i][/i]" is a form from 3 to 3, so its tags vanish and append() adds nothing.
    std::optional<Form> pairAt(qsizetype i, qsizetype to, QLatin1StringView opening, Mark closing,
                               const Style& outer, bool Style::*flag) const {
        if (i + opening.size() > to || !at(i, opening)) {
            return std::nullopt;
        }
        const qsizetype from = i + opening.size();
        const qsizetype close = find(closing, from, to);
        if (close < 0) {
            return std::nullopt;
        }
        Style style = outer;
        style.*flag = true;
        return Form{from, close, close + kMarkText[closing].size(), style};
    }

    // The first character decides which forms are worth trying. After "[" the colour, italic and
    // underline openings differ from each other, so at most one can match and their order does not
    // affect the result.
    std::optional<Form> formAt(qsizetype i, qsizetype to, const Style& outer) const {
        if (text_[i] == QLatin1Char('[')) {
            if (auto form = colorAt(i, to, outer)) {
                return form;
            }
        } else if (text_[i] == QLatin1Char('*')) {
            return boldAt(i, to, outer);
        } else {
            return std::nullopt;
        }
        if (auto form = pairAt(i, to, QLatin1StringView("[i]"), ItalicEnd, outer, &Style::italic)) {
            return form;
        }
        return pairAt(i, to, QLatin1StringView("[u]"), UnderlineEnd, outer, &Style::underline);
    }

    // Joins a piece to the last run when the styles are equal, so "[i]a[/i][i]b[/i]" gives the
    // single run "ab". Empty pieces are dropped, which lets scan() call this without checking.
    void append(qsizetype from, qsizetype to, const Style& style) {
        if (from >= to) {
            return;
        }
        const QStringView piece = text_.mid(from, to - from);
        if (!runs_.isEmpty()) {
            BannerRun& last = runs_.last();
            if (last.color == style.color && last.bold == style.bold &&
                last.italic == style.italic && last.underline == style.underline) {
                last.text += piece;
                return;
            }
        }
        runs_.append(
            BannerRun{piece.toString(), style.color, style.bold, style.italic, style.underline});
    }

    // A view into the caller's string and a reference to the caller's list: both must outlive the
    // scanner.
    QStringView text_;
    QList<BannerRun>& runs_;
    std::array<std::vector<qsizetype>, kMarks> next_;
};

}  // namespace

// The result points into `text`, which must stay alive as long as the view is used. The limit
// counts UTF-16 units: a pair at indexes 8191 and 8192 is dropped whole, leaving 8191 units.
QStringView acceptedBannerText(const QString& text) {
    if (text.size() <= kBannerTextLimit) {
        return text;
    }
    qsizetype n = kBannerTextLimit;
    if (text[n - 1].isHighSurrogate()) {
        --n;  // never half a character
    }
    return QStringView(text).left(n);
}

// The runs hold their own copies of the text, so the result may outlive `text`.
QList<BannerRun> parseBanner(const QString& text, int level) {
    QList<BannerRun> runs;
    const QStringView accepted = acceptedBannerText(text);
    Scanner(accepted, runs).scan(0, accepted.size(), level, Style{});
    return runs;
}

// The ticker's text is flattened before it is parsed, so the two can differ in style: "**a\nb**"
// is bold in the ticker but keeps its stars in the full text, where bold may not span lines.
BannerTexts bannerTexts(const QString& text) {
    return {bannerStyledText(parseBanner(tickerText(text))), bannerStyledText(parseBanner(text))};
}

QString bannerStyledText(const QList<BannerRun>& runs) {
    QString out;
    for (const BannerRun& run : runs) {
        // Escaping comes before any tag is added; done later, it would turn the tags into visible
        // text. The pair "\r\n" is replaced before its single characters, or it would give two
        // breaks.
        QString piece = run.text.toHtmlEscaped();
        piece.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        piece.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
        // Each step wraps the result of the one before, so the tags nest properly with underline
        // innermost and the colour outermost.
        if (run.underline) {
            piece = QStringLiteral("<u>") + piece + QStringLiteral("</u>");
        }
        if (run.italic) {
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        }
        if (run.bold) {
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        }
        if (run.color) {
            // The mask drops the alpha, and padding to six digits keeps leading zeros: 0xFF0000FF
            // becomes "#0000ff".
            piece = QStringLiteral("<font color=\"#%1\">")
                        .arg(*run.color & 0xFFFFFFu, 6, 16, QLatin1Char('0')) +
                    piece + QStringLiteral("</font>");
        }
        out += piece;
    }
    return out;
}

QString tickerText(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString out = text;
    out.replace(breaks, QStringLiteral(" "));
    return out;
}

// A text 100.2 wide gives a segment of 101 + 56 = 157 and a loop of 157 * 24 = 3768 ms. For 600
// available, ceil(600 / 157) = 4 copies cover the width and one more is added. The fixed 56 also
// keeps the divisor above zero for an empty text.
TickerLayout tickerLayout(double textWidth, double textHeight, double availableWidth) {
    TickerLayout layout;
    layout.segmentWidth = static_cast<int>(std::ceil(textWidth)) + 56;
    layout.height = static_cast<int>(std::ceil(textHeight)) + 4;
    layout.loopMs = static_cast<int>(std::lround(layout.segmentWidth * 24.0));
    layout.copies = static_cast<int>(std::ceil(availableWidth / layout.segmentWidth)) + 1;
    return layout;
}

}  // namespace vamu::desktop
