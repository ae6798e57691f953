#pragma once
// The two looks of the window, built by one function from seven palette colours on top of the
// tonal-spot scheme of the brand seed. Plain data: the screens read it through their view model.

#include <cstdint>

#include "app/core/theme/tonal_scheme.h"

namespace vamu::theme {

enum class Brightness { Light, Dark };

// Colours beside the standard scheme that the screens need.
struct VamuThemeColors {
    Argb fill = 0;
    Argb muted = 0;
    Argb navBackground = 0;

    // This object when `other` is absent, else each colour interpolated at t.
    VamuThemeColors lerp(const VamuThemeColors* other, double t) const;
    bool operator==(const VamuThemeColors&) const = default;
};

Argb lerpArgb(Argb from, Argb to, double t);
Argb withOpacity(Argb color, double opacity);

struct TextStyle {
    Argb color = 0;
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 0;  // a multiple of the size; 0 keeps the font's own
};

struct TextStyles {
    TextStyle headlineMedium, titleMedium, bodyMedium, labelMedium;
};

struct SwitchColors {
    Argb thumbOn, thumbOff, trackOn, trackOff, outlineOn, outlineOff;
};

struct NavigationBarStyle {
    double height = 70;
    Argb background, indicator, selectedLabel, label, selectedIcon, icon;
    double labelSize = 12;
    int selectedLabelWeight = 700, labelWeight = 500;
    double selectedIconSize = 26, iconSize = 24;
};

struct Components {
    // Corner radii and sizes of the component table.
    double cardRadius = 18, toastRadius = 16, fieldRadius = 16, chipRadius = 12,
           iconButtonSize = 44, iconButtonRadius = 13, dialogRadius = 24, dialogElevation = 12,
           sheetRadius = 26, segmentedRadius = 13, filledButtonRadius = 16,
           outlinedButtonRadius = 16, outlinedButtonMinWidth = 48, outlinedButtonMinHeight = 50,
           searchRadius = 18, listRowMinHeight = 56, listTitleSize = 15, listSubtitleSize = 13,
           listSubtitleLineHeight = 1.3, dividerThickness = 1;
    int listTitleWeight = 700, outlinedButtonLabelWeight = 700, chipLabelWeight = 700,
        chipSecondaryWeight = 800;
    Argb chipSelected = 0;  // primary at 16 %
    SwitchColors switches{};
    NavigationBarStyle navigationBar{};
};

// Colours of states that sit on the window's own surfaces. The brand greens and the error red are
// too light to read on the light theme's near-white surfaces (about 2.4:1 and, for white badge
// text, 2.8:1), so that theme darkens them along their own hue to 4.5:1.
struct StatusColors {
    Argb protectedText = 0;  // the headline while connected, on the window background
    Argb connectedText = 0;  // "Connected" under the selected server row
    Argb selectedRow = 0;    // the selected row's tint, primary at 10 % over the surface
    Argb badge = 0, onBadge = 0;
};

inline constexpr double kReadableContrast = 4.5;  // body text; large text needs 3

struct AppTheme {
    Brightness brightness = Brightness::Light;
    ColorScheme scheme{};
    Argb background = 0;  // window background
    Argb divider = 0;
    Argb disabled = 0;
    Argb fill = 0, text = 0, border = 0, muted = 0, surface = 0;
    TextStyles textStyles{};
    Components components{};
    VamuThemeColors extension{};
    StatusColors status{};
};

inline constexpr Argb kSeed = 0xFF4DA8FF;

AppTheme buildTheme(Brightness brightness, Argb fill, Argb text, Argb border, Argb background,
                    Argb muted, Argb surface);

// Built once, on first use.
const AppTheme& lightTheme();
const AppTheme& darkTheme();

}  // namespace vamu::theme
