#include "app/features/windows/windows_desktop/screen_setup.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickStyle>

namespace vamu::desktop {

namespace {

constexpr char kMyanmarFamily[] = "Noto Sans Myanmar";

// The bundled Myanmar faces, then the application font with that family as the first fallback:
// Burmese text is drawn with it whatever the PC's own Myanmar font is (some are not Unicode and
// would show the same code points as other letters). Latin text keeps the platform's face.
void installFonts() {
    for (const char* face :
         {":/fonts/NotoSansMyanmar-Regular.ttf", ":/fonts/NotoSansMyanmar-Bold.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(face)) < 0) {
            qWarning("vamunet: the font %s could not be loaded", face);
        }
    }
    // The family the platform really gives for its default (a generic name such as "Sans Serif"
    // would be skipped in the list, and Latin would be drawn with the Myanmar face).
    QFont font = QGuiApplication::font();
    const QString primary = QFontInfo(font).family();
    if (primary != QLatin1String(kMyanmarFamily)) {
        font.setFamilies({primary, QLatin1String(kMyanmarFamily)});
        QGuiApplication::setFont(font);
    }
}

}  // namespace

void prepareScreens() {
    // Before the first engine loads a control, which fixes the style's fonts.
    static const bool once = [] {
        installFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    (void)once;
}

}  // namespace vamu::desktop
