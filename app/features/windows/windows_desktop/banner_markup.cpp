#include "app/features/windows/windows_desktop/banner_markup.h"

#include <QRegularExpression>
#include <cmath>

namespace vamu::desktop {

namespace {

constexpr int kPlainLevel = 8;

struct Style {
    std::optional<theme::Argb> color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct Form {
    qsizetype end = 0;  // just past the closing tag
    QString content;
    Style style;
};

bool startsWith(const QString& text, qsizetype at, QLatin1StringView tag) {
    return QStringView(text).mid(at).startsWith(tag, Qt::CaseInsensitive);
}

qsizetype findTag(const QString& text, qsizetype from, QLatin1StringView tag) {
    return text.indexOf(tag, from, Qt::CaseInsensitive);
}

std::optional<Form> colorAt(const QString& text, qsizetype at, const Style& outer) {
    static const QRegularExpression opening(QStringLiteral("\\[color=(#[0-9a-f]{6})\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = opening.match(
        text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const qsizetype start = match.capturedEnd(0);
    const qsizetype close = findTag(text, start, QLatin1StringView("[/color]"));
    if (close < 0) {
        return std::nullopt;
    }
    Style style = outer;
    style.color = 0xFF000000u | match.captured(1).mid(1).toUInt(nullptr, 16);
    return Form{close + 8, text.mid(start, close - start), style};
}

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) ||
           c == QChar(0x2029);
}

std::optional<Form> boldAt(const QString& text, qsizetype at, const Style& outer) {
    if (!startsWith(text, at, QLatin1StringView("**"))) {
        return std::nullopt;
    }
    // Non-empty content on one line, closed by the nearest "**" after it.
    for (qsizetype i = at + 2; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            return std::nullopt;
        }
        if (i > at + 2 && startsWith(text, i, QLatin1StringView("**"))) {
            Style style = outer;
            style.bold = true;
            return Form{i + 2, text.mid(at + 2, i - at - 2), style};
        }
    }
    return std::nullopt;
}

std::optional<Form> pairAt(const QString& text, qsizetype at, QLatin1StringView open,
                           QLatin1StringView close, const Style& outer, bool Style::*flag) {
    if (!startsWith(text, at, open)) {
        return std::nullopt;
    }
    const qsizetype start = at + open.size();
    const qsizetype end = findTag(text, start, close);
    if (end < 0) {
        return std::nullopt;
    }
    Style style = outer;
    style.*flag = true;
    return Form{end + close.size(), text.mid(start, end - start), style};
}

std::optional<Form> formAt(const QString& text, qsizetype at, const Style& outer) {
    if (auto form = colorAt(text, at, outer)) {
        return form;
    }
    if (auto form = boldAt(text, at, outer)) {
        return form;
    }
    if (auto form = pairAt(text, at, QLatin1StringView("[i]"), QLatin1StringView("[/i]"), outer,
                           &Style::italic)) {
        return form;
    }
    return pairAt(text, at, QLatin1StringView("[u]"), QLatin1StringView("[/u]"), outer,
                  &Style::underline);
}

void append(QList<BannerRun>& runs, const QString& text, const Style& style) {
    if (text.isEmpty()) {
        return;
    }
    BannerRun run{text, style.color, style.bold, style.italic, style.underline};
    if (!runs.isEmpty()) {
        BannerRun& last = runs.last();
        if (last.color == run.color && last.bold == run.bold && last.italic == run.italic &&
            last.underline == run.underline) {
            last.text += text;
            return;
        }
    }
    runs.append(run);
}

void scan(const QString& text, int level, const Style& style, QList<BannerRun>& runs) {
    if (level >= kPlainLevel) {
        append(runs, text, style);
        return;
    }
    qsizetype plainFrom = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        std::optional<Form> form = formAt(text, at, style);
        if (!form) {
            ++at;
            continue;
        }
        append(runs, text.mid(plainFrom, at - plainFrom), style);
        scan(form->content, level + 1, form->style, runs);
        at = plainFrom = form->end;
    }
    append(runs, text.mid(plainFrom), style);
}

}  // namespace

QList<BannerRun> parseBanner(const QString& text, int level) {
    QList<BannerRun> runs;
    scan(text, level, Style{}, runs);
    return runs;
}

QString bannerStyledText(const QList<BannerRun>& runs) {
    QString out;
    for (const BannerRun& run : runs) {
        QString piece = run.text.toHtmlEscaped();
        piece.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        piece.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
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

TickerLayout tickerLayout(double textWidth, double textHeight, double availableWidth) {
    TickerLayout layout;
    layout.segmentWidth = static_cast<int>(std::ceil(textWidth)) + 56;
    layout.height = static_cast<int>(std::ceil(textHeight)) + 4;
    layout.loopMs = static_cast<int>(std::lround(layout.segmentWidth * 24.0));
    layout.copies = static_cast<int>(std::ceil(availableWidth / layout.segmentWidth)) + 1;
    return layout;
}

}  // namespace vamu::desktop
