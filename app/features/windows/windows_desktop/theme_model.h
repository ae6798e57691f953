#pragma once
// The active look as QML reads it: the light or dark theme chosen by the theme mode, with the
// system mode following the system's light or dark setting while the program runs (a palette
// change, or the theme-change event the host sends the application when Windows' changes). A change
// of brightness fades every colour of the map at once, text and backgrounds alike, so nothing is
// ever drawn in the new theme's ink on the old theme's ground.

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QVariantMap>
#include <functional>

#include "app/core/theme/app_theme.h"

namespace vamu::desktop {

QColor toColor(theme::Argb argb);

// The theme as a flat map of names to colours and sizes, for bindings.
QVariantMap themeMap(const theme::AppTheme& t);
// Every colour of `from` moved towards the same entry of `to` by t; other entries are `to`'s.
QVariantMap lerpThemeMap(const QVariantMap& from, const QVariantMap& to, double t);

class ThemeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY colorsChanged)

public:
    explicit ThemeModel(QObject* parent = nullptr);

    bool dark() const;
    int mode() const;
    QVariantMap colors() const { return colors_; }
    const theme::AppTheme& active() const;

    // How long a change of theme fades, for every theme model of the process; 0 switches at
    // once (screenshots and screen tests).
    static int fadeMs();
    static void setFadeMs(int ms);

    // Whether the system asks apps to be dark: Windows' "AppsUseLightTheme" (Qt's palette does
    // not follow it), elsewhere, or where that value is missing, the platform's window colour.
    static bool systemDark();
    // Where the system's brightness is read from; tests replace it, empty restores the system.
    static void setSystemDarkSource(std::function<bool()> source);

signals:
    // The mode or the brightness changed.
    void changed();
    // The colours moved: once per change, or once per frame while a fade runs.
    void colorsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    bool systemDark_ = false;
    QVariantMap colors_, fadeFrom_, fadeTo_;
    QVariantAnimation fade_;
    bool dark_ = false;
};

}  // namespace vamu::desktop
