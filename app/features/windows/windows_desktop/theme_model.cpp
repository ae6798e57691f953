#include "app/features/windows/windows_desktop/theme_model.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "app/core/app_values.h"

namespace vamu::desktop {

QColor toColor(theme::Argb argb) {
    return QColor::fromRgba(argb);
}

QVariantMap themeMap(const theme::AppTheme& t) {
    const theme::ColorScheme& s = t.scheme;
    const theme::Components& c = t.components;
    auto color = [](theme::Argb argb) { return QVariant::fromValue(toColor(argb)); };
    return {
        {"primary", color(s.primary)},
        {"onPrimary", color(s.onPrimary)},
        {"primaryContainer", color(s.primaryContainer)},
        {"onPrimaryContainer", color(s.onPrimaryContainer)},
        {"secondary", color(s.secondary)},
        {"secondaryContainer", color(s.secondaryContainer)},
        {"error", color(s.error)},
        {"surface", color(s.surface)},
        {"onSurface", color(s.onSurface)},
        {"onSurfaceVariant", color(s.onSurfaceVariant)},
        {"surfaceContainerLow", color(s.surfaceContainerLow)},
        {"surfaceContainer", color(s.surfaceContainer)},
        {"surfaceContainerHigh", color(s.surfaceContainerHigh)},
        {"outline", color(s.outline)},
        {"outlineVariant", color(s.outlineVariant)},
        {"inverseSurface", color(s.inverseSurface)},
        {"onInverseSurface", color(s.onInverseSurface)},
        {"background", color(t.background)},
        {"divider", color(t.divider)},
        {"disabled", color(t.disabled)},
        {"fill", color(t.extension.fill)},
        {"muted", color(t.extension.muted)},
        {"navBackground", color(t.extension.navBackground)},
        {"text", color(t.text)},
        {"border", color(t.border)},
        {"connectedGreen", color(0xFF4CAF50)},
        {"protectedGreen", color(0xFF1AB982)},
        {"chipSelected", color(c.chipSelected)},
        {"switchThumbOn", color(c.switches.thumbOn)},
        {"switchThumbOff", color(c.switches.thumbOff)},
        {"switchTrackOn", color(c.switches.trackOn)},
        {"switchTrackOff", color(c.switches.trackOff)},
        {"switchOutlineOn", color(c.switches.outlineOn)},
        {"switchOutlineOff", color(c.switches.outlineOff)},
        {"navIndicator", color(c.navigationBar.indicator)},
        {"cardRadius", c.cardRadius},
        {"dialogRadius", c.dialogRadius},
        {"iconButtonSize", c.iconButtonSize},
        {"iconButtonRadius", c.iconButtonRadius},
        {"filledButtonRadius", c.filledButtonRadius},
        {"outlinedButtonRadius", c.outlinedButtonRadius},
        {"outlinedButtonMinHeight", c.outlinedButtonMinHeight},
        {"listRowMinHeight", c.listRowMinHeight},
        {"listTitleSize", c.listTitleSize},
        {"listSubtitleSize", c.listSubtitleSize},
        {"headlineSize", t.textStyles.headlineMedium.size},
        {"titleSize", t.textStyles.titleMedium.size},
        {"bodySize", t.textStyles.bodyMedium.size},
        {"bodyLineHeight", t.textStyles.bodyMedium.lineHeight},
        {"labelSize", t.textStyles.labelMedium.size},
        {"labelSpacing", t.textStyles.labelMedium.letterSpacing},
    };
}

ThemeModel::ThemeModel(QObject* parent) : QObject(parent), systemDark_(systemDark()) {
    connect(&DesktopTheme::instance(), &DesktopTheme::modeChanged, this, &ThemeModel::refresh);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    refresh();
}

bool ThemeModel::systemDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

int ThemeModel::mode() const {
    return DesktopTheme::instance().mode();
}

bool ThemeModel::dark() const {
    return dark_;
}

const theme::AppTheme& ThemeModel::active() const {
    return dark_ ? theme::darkTheme() : theme::lightTheme();
}

bool ThemeModel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        systemDark_ = systemDark();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void ThemeModel::refresh() {
    const int m = mode();
    const bool dark = m == DesktopTheme::Dark || (m == DesktopTheme::System && systemDark_);
    if (dark == dark_ && !colors_.isEmpty()) {
        emit changed();  // the mode itself changed
        return;
    }
    dark_ = dark;
    colors_ = themeMap(active());
    emit changed();
}

}  // namespace vamu::desktop
