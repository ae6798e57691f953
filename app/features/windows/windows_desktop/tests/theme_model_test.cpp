/*
 * These tests drive a real ThemeModel through the process-wide DesktopTheme mode and check the
 * colours and brightness it reports. One records the map at each colorsChanged while a fade runs
 * and compares its colours with a single point between light and dark; the other swaps in a fake
 * system brightness and sends the application a theme-change event. Fade time, brightness source
 * and mode outlive a model, so each test sets what it needs before building one and puts shared
 * settings back at the end.
 */
#include "app/features/windows/windows_desktop/theme_model.h"

#include <gtest/gtest.h>

#include <QColor>
#include <cstdlib>
#include <vector>

#include "app/core/app_values.h"
#include "testing/run.h"

namespace vamu::desktop {
namespace {

// The largest difference in any one of red, green, blue and alpha, so a single channel out of step
// is not averaged away by the others.
int channelGap(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

// While a change of theme fades, every colour of the map stands at the same point between its
// two values: text never reaches the new theme before the ground it is drawn on.
TEST(ThemeModel, AChangeFadesEveryColourTogether) {
    const int before = ThemeModel::fadeMs();
    ThemeModel::setFadeMs(600);  // long enough to be seen between frames under load
    DesktopTheme::instance().setMode(DesktopTheme::Light);
    ThemeModel model;
    const QVariantMap light = model.colors();
    const QVariantMap dark = themeMap(theme::darkTheme());
    std::vector<QVariantMap> frames;
    // The signal carries no value, so the map is copied at each emission; the last copies may
    // already be the finished dark theme.
    QObject::connect(&model, &ThemeModel::colorsChanged, [&] { frames.push_back(model.colors()); });

    DesktopTheme::instance().setMode(DesktopTheme::Dark);
    EXPECT_TRUE(model.dark()) << "the brightness switches at once; its colours follow";
    EXPECT_EQ(model.colors(), light) << "nothing moved yet";
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return model.colors() == dark; }));

    const QString ground = QStringLiteral("background");
    int between = 0;
    for (const QVariantMap& frame : frames) {
        const QColor from = light.value(ground).value<QColor>();
        const QColor to = dark.value(ground).value<QColor>();
        // The fade's position is read back from the background's red, which therefore has to
        // differ between the themes. With red going from 250 to 20, a frame at 135 gives (135 -
        // 250) / (20 - 250) = 0.5.
        const double t = double(frame.value(ground).value<QColor>().red() - from.red()) /
                         (to.red() - from.red());
        // Frames at either end look like one of the two themes and would say nothing about colours
        // moving together.
        if (t <= 0.05 || t >= 0.95) {
            continue;
        }
        ++between;
        for (auto it = dark.begin(); it != dark.end(); ++it) {
            // Sizes and radii share the map but do not fade.
            if (it->metaType() != QMetaType::fromType<QColor>()) {
                continue;
            }
            const QColor expected = QColor::fromRgba(theme::lerpArgb(
                light.value(it.key()).value<QColor>().rgba(), it->value<QColor>().rgba(), t));
            // Channels are whole numbers, so t is itself slightly rounded; a gap of 3 leaves room
            // for that.
            EXPECT_LE(channelGap(frame.value(it.key()).value<QColor>(), expected), 3)
                << it.key().toStdString() << " at " << t;
        }
    }
    EXPECT_GT(between, 0) << "the fade shows colours between the themes";

    // With no fade the colours switch in the same turn.
    ThemeModel::setFadeMs(0);
    DesktopTheme::instance().setMode(DesktopTheme::Light);
    EXPECT_EQ(model.colors(), light);
    ThemeModel::setFadeMs(before);
    DesktopTheme::instance().setMode(DesktopTheme::System);
}

TEST(ThemeModel, SystemModeFollowsTheSystemWhenItSaysItChanged) {
    const int before = ThemeModel::fadeMs();
    ThemeModel::setFadeMs(0);
    bool systemDark = false;
    ThemeModel::setSystemDarkSource([&] { return systemDark; });
    DesktopTheme::instance().setMode(DesktopTheme::System);
    ThemeModel model;
    EXPECT_FALSE(model.dark());

    systemDark = true;
    EXPECT_FALSE(model.dark()) << "read again only when the system says it changed";
    QEvent change(QEvent::ThemeChange);
    // sendEvent delivers before it returns, so the model's event filter has already run when the
    // next line looks.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_TRUE(model.dark());
    EXPECT_EQ(model.colors(), themeMap(theme::darkTheme()));

    DesktopTheme::instance().setMode(DesktopTheme::Light);
    EXPECT_FALSE(model.dark()) << "a fixed mode ignores the system";
    ThemeModel::setSystemDarkSource({});
    ThemeModel::setFadeMs(before);
}

}  // namespace
}  // namespace vamu::desktop
