#pragma once
// The active look as QML reads it: the light or dark theme chosen by the theme mode, with the
// system mode following the platform's light or dark palette while the program runs.

#include <QColor>
#include <QObject>
#include <QVariantMap>

#include "app/core/theme/app_theme.h"

namespace vamu::desktop {

QColor toColor(theme::Argb argb);

// The theme as a flat map of names to colours and sizes, for bindings.
QVariantMap themeMap(const theme::AppTheme& t);

class ThemeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY changed)
    Q_PROPERTY(int animationMs READ animationMs CONSTANT)

public:
    explicit ThemeModel(QObject* parent = nullptr);

    bool dark() const;
    int mode() const;
    QVariantMap colors() const { return colors_; }
    int animationMs() const { return 200; }
    const theme::AppTheme& active() const;

    // Dark when the platform's window colour is dark.
    static bool systemDark();

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    bool systemDark_ = false;
    QVariantMap colors_;
    bool dark_ = false;
};

}  // namespace vamu::desktop
