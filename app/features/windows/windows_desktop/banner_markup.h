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

// Styled runs of `text` scanned at `level`; from level 8 on the text is plain.
QList<BannerRun> parseBanner(const QString& text, int level = 0);

// The runs as Qt styled text (b, i, u, font color; line breaks as br), everything else escaped.
QString bannerStyledText(const QList<BannerRun>& runs);

// The ticker's text: every run of carriage returns and line feeds one space.
QString tickerText(const QString& text);

struct TickerLayout {
    int segmentWidth = 0;
    int height = 0;
    int loopMs = 0;
    int copies = 0;
};
TickerLayout tickerLayout(double textWidth, double textHeight, double availableWidth);

}  // namespace vamu::desktop
