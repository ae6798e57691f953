/*
 * Turns the theme mode and the system's brightness into one map of colours and sizes, and moves
 * that map smoothly when the brightness changes. Mode changes and the application's theme events
 * both end in refresh(), which picks the theme, sets the two ends of the fade and starts it; each
 * animation step then rebuilds the map between those ends. The fade time and the brightness source
 * are shared by all models of the process, while the cached system brightness belongs to each
 * model.
 */
#include "app/features/windows/windows_desktop/theme_model.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "app/core/app_values.h"
#include "app/core/platform/platform.h"
#include "app/features/windows/windows_desktop/home_rules.h"

namespace vamu::desktop {

namespace {

// In milliseconds. It is read when a change begins, so setting it does not alter a fade already
// running.
int fadeDuration = 200;

}  // namespace

// fromRgba keeps the alpha byte; building a QColor straight from the number would make every
// colour opaque.
QColor toColor(theme::Argb argb) {
    return QColor::fromRgba(argb);
}

// The keys are the names bindings look up, so renaming one breaks its users without a compile
// error. Colours are stored as QColor and sizes as plain numbers, and lerpThemeMap relies on that
// type to decide what fades.
QVariantMap themeMap(const theme::AppTheme& t) {
    const theme::ColorScheme& s = t.scheme;
    const theme::Components& c = t.components;
    auto color = [](theme::Argb argb) { return QVariant::fromValue(toColor(argb)); };
    // The latency colours are not part of the theme; they come from bandColor, which needs to know
    // the brightness.
    const bool dark = t.brightness == theme::Brightness::Dark;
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
        {"scrim", color(s.scrim)},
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
        {"connectedGreen", color(t.status.connectedText)},
        {"protectedGreen", color(t.status.protectedText)},
        {"selectedRow", color(t.status.selectedRow)},
        {"badge", color(t.status.badge)},
        {"onBadge", color(t.status.onBadge)},
        {"latency0", color(bandColor(LatencyBand::None, dark))},
        {"latency1", color(bandColor(LatencyBand::Fast, dark))},
        {"latency2", color(bandColor(LatencyBand::Fair, dark))},
        {"latency3", color(bandColor(LatencyBand::Slow, dark))},
        {"latency4", color(bandColor(LatencyBand::Poor, dark))},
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
        {"toastRadius", c.toastRadius},
        {"fieldRadius", c.fieldRadius},
        {"searchRadius", c.searchRadius},
        {"iconButtonSize", c.iconButtonSize},
        {"iconButtonRadius", c.iconButtonRadius},
        {"filledButtonRadius", c.filledButtonRadius},
        {"outlinedButtonRadius", c.outlinedButtonRadius},
        {"outlinedButtonMinHeight", c.outlinedButtonMinHeight},
        {"listRowMinHeight", c.listRowMinHeight},
        {"listTitleSize", c.listTitleSize},
        {"listSubtitleSize", c.listSubtitleSize},
        {"listSubtitleLineHeight", c.listSubtitleLineHeight},
        {"headlineSize", t.textStyles.headlineMedium.size},
        {"titleSize", t.textStyles.titleMedium.size},
        {"bodySize", t.textStyles.bodyMedium.size},
        {"bodyLineHeight", t.textStyles.bodyMedium.lineHeight},
        {"labelSize", t.textStyles.labelMedium.size},
        {"labelSpacing", t.textStyles.labelMedium.letterSpacing},
    };
}

// Starts as a copy of `to`, so sizes are final from the first step. An entry missing from `from`
// gives an invalid variant, fails the type check and also keeps its final value.
QVariantMap lerpThemeMap(const QVariantMap& from, const QVariantMap& to, double t) {
    QVariantMap out = to;
    for (auto it = out.begin(); it != out.end(); ++it) {
        const QVariant start = from.value(it.key());
        if (it->metaType() == QMetaType::fromType<QColor>() &&
            start.metaType() == QMetaType::fromType<QColor>()) {
            *it = QVariant::fromValue(QColor::fromRgba(
                theme::lerpArgb(start.value<QColor>().rgba(), it->value<QColor>().rgba(), t)));
        }
    }
    return out;
}

int ThemeModel::fadeMs() {
    return fadeDuration;
}

void ThemeModel::setFadeMs(int ms) {
    fadeDuration = ms;
}

// The system's brightness is read before refresh() needs it. The map is still empty at that point,
// so the first refresh fills it at once and a new model never fades in.
ThemeModel::ThemeModel(QObject* parent) : QObject(parent), systemDark_(systemDark()) {
    // The animated value runs from 0 to 1 and is used directly as the position between fadeFrom_
    // and fadeTo_.
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        colors_ = lerpThemeMap(fadeFrom_, fadeTo_, v.toDouble());
        emit colorsChanged();
    });
    connect(&DesktopTheme::instance(), &DesktopTheme::modeChanged, this, &ThemeModel::refresh);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    refresh();
}

namespace {
// A static inside the function is created on first use, so it does not depend on the order in
// which globals are initialised.
std::function<bool()>& systemDarkSource() {
    static std::function<bool()> source;
    return source;
}
}  // namespace

// Asks in order: the replaced source, the platform's own setting, then the palette. The first that
// has an answer wins.
bool ThemeModel::systemDark() {
    if (systemDarkSource()) {
        return systemDarkSource()();
    }
    // Qt's palette does not follow Windows' app mode, so the setting is read where there is one.
    if (const std::optional<bool> dark = platform::appsUseDarkTheme()) {
        return *dark;
    }
    // Lightness runs from 0 to 255, so a window colour in the darker half counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Existing models keep the brightness they have cached until the next theme or palette event.
void ThemeModel::setSystemDarkSource(std::function<bool()> source) {
    systemDarkSource() = std::move(source);
}

int ThemeModel::mode() const {
    return DesktopTheme::instance().mode();
}

bool ThemeModel::dark() const {
    return dark_;
}

// The theme being moved to: during a fade this is already the new one, while colors() is still on
// its way.
const theme::AppTheme& ThemeModel::active() const {
    return dark_ ? theme::darkTheme() : theme::lightTheme();
}

// A filter on the application also sees events meant for other objects, hence the check on
// `watched`. The event is only observed and then passed to the base class, so it still reaches the
// application.
bool ThemeModel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        (event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::ThemeChange)) {
        // Updated in the fixed modes too, so a later switch to System starts from the current
        // brightness.
        systemDark_ = systemDark();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void ThemeModel::refresh() {
    const int m = mode();
    const bool dark = m == DesktopTheme::Dark || (m == DesktopTheme::System && systemDark_);
    // The empty check matters for a light start: dark_ is already false then, and without it the
    // map would never be filled.
    if (dark == dark_ && !colors_.isEmpty()) {
        emit changed();  // the mode itself changed
        return;
    }
    dark_ = dark;
    // Starting an animation that is already running does nothing, so without the stop a second
    // change would carry on from the old position, between the new colours, and jump.
    fade_.stop();
    fadeTo_ = themeMap(active());
    // A fade that was still running starts the next one from where it got to.
    fadeFrom_ = colors_;
    if (fadeDuration <= 0 || fadeFrom_.isEmpty()) {
        colors_ = fadeTo_;
        emit colorsChanged();
    } else {
        fade_.setDuration(fadeDuration);
        fade_.start();
    }
    // Sent after dark_ is set, so listeners read the new brightness even though the colours may
    // only be starting to move.
    emit changed();
}

}  // namespace vamu::desktop
