#pragma once
// The small markup of the home banner: [color=#rrggbb]…[/color], **bold**, [i]…[/i], [u]…[/u],
// nested, with tags that close nothing shown as written. Also the timing of the banner ticker.

#include <QList>
#include <QString>
#include <optional>

#include "app/core/theme/hct.h"

namespace vamu::desktop {

struct BannerRun {
    QString text;
    std::optional<theme::Argb> color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const BannerRun&) const = default;
};

// The longest banner text the markup takes; the service has no reason to send more, and the
// rest is not shown.
inline constexpr qsizetype kBannerTextLimit = 8192;

// `text` cut to kBannerTextLimit, never inside a surrogate pair.
QStringView acceptedBannerText(const QString& text);

// Styled runs of `text` (cut to kBannerTextLimit) scanned at `level`; from level 8 on the text
// is plain. Linear in the length of the text.
QList<BannerRun> parseBanner(const QString& text, int level = 0);

// The runs as Qt styled text (b, i, u, font color; line breaks as br), everything else escaped.
QString bannerStyledText(const QList<BannerRun>& runs);

// The ticker's text: every run of carriage returns and line feeds one space.
QString tickerText(const QString& text);

// The ticker's and the dialog's styled text of one banner text.
struct BannerTexts {
    QString ticker;
    QString full;
    bool operator==(const BannerTexts&) const = default;
};
BannerTexts bannerTexts(const QString& text);

struct TickerLayout {
    int segmentWidth = 0;
    int height = 0;
    int loopMs = 0;
    int copies = 0;
};
TickerLayout tickerLayout(double textWidth, double textHeight, double availableWidth);

}  // namespace vamu::desktop
