/*
 * Converts sRGB colours to hue, chroma and tone and back. Hct::fromArgb goes from linear RGB
 * through XYZ to CAM16 for hue and chroma, while tone is L*, taken from luminance alone.
 * Hct::solve runs the other way: tone fixes the luminance Y, solveForY searches for the J that
 * yields it through linearFromJch, and chroma is reduced when sRGB cannot hold the colour. Both
 * directions share the one Viewing, so their formulas must stay inverses of each other. Linear
 * channels and Y run from 0 to 100.
 */
#include "app/core/theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vamu::theme {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// The middle row adds up to 1, so white (100, 100, 100) has Y = 100; solveForY uses that row alone
// to get luminance.
constexpr Mat3 kSrgbToXyz = {{{0.41233895, 0.35762064, 0.18051042},
                              {0.2126, 0.7152, 0.0722},
                              {0.01932141, 0.11916382, 0.95034478}}};
// The inverse of kSrgbToXyz, as kCam16ToXyz is of kXyzToCam16; change them only in pairs.
constexpr Mat3 kXyzToSrgb = {{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                              {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                              {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
constexpr Mat3 kXyzToCam16 = {{{0.401288, 0.650173, -0.051461},
                               {-0.250268, 1.204414, 0.045854},
                               {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 kCam16ToXyz = {{{1.8620678, -1.0112547, 0.14918678},
                               {0.38752654, 0.62144744, -0.00897398},
                               {-0.0158415, -0.03412294, 1.0499644}}};
constexpr Vec3 kWhiteD65 = {95.047, 100.0, 108.883};
constexpr double kPi = std::numbers::pi;

Vec3 times(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The cube root and the straight line meet at e, where both give 6/29, so there is no jump; t = 0
// gives 16/116, which lstarFromY turns into L* 0.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16) / 116;
}

// Inverse of labF; the cube is what gets compared with e, because ft is already on the transformed
// side.
double labInvF(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = ft * ft * ft;
    return cube > e ? cube : (116 * ft - 16) / k;
}

// For L* 50, ft is 66/116 = 0.569, its cube 0.1842, and Y is 18.42.
double yFromLstar(double lstar) {
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}
double lstarFromY(double y) {
    return 116.0 * labF(y / 100.0) - 16.0;
}

double linearized(int channel) {
    const double c = channel / 255.0;
    return 100.0 * (c <= 0.040449936 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// Rounding absorbs the slack solveForY allows: a channel of -0.01 encodes to about -0.33 and
// becomes 0.
int delinearized(double linear) {
    const double c = linear / 100.0;
    const double encoded = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return std::clamp(static_cast<int>(std::lround(encoded * 255.0)), 0, 255);
}

Argb argbFromLinear(const Vec3& rgb) {
    return 0xFF000000u | (static_cast<Argb>(delinearized(rgb[0])) << 16) |
           (static_cast<Argb>(delinearized(rgb[1])) << 8) | static_cast<Argb>(delinearized(rgb[2]));
}

// Alpha is dropped here, and argbFromLinear writes it as FF, so a round trip gives an opaque
// colour.
Vec3 linearFromArgb(Argb argb) {
    return {linearized((argb >> 16) & 0xFF), linearized((argb >> 8) & 0xFF),
            linearized(argb & 0xFF)};
}

// fmod keeps the sign of its argument, so -30 stays -30 and needs the extra turn to become 330.
double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Viewing conditions, computed once: the figures every conversion shares.
struct Viewing {
    Vec3 rgbD{};
    double n = 0, aw = 0, nbb = 0, ncb = 0, c = 0, nc = 0, fl = 0, z = 0;

    // The order matters: rgbD needs d, and aw needs rgbD, fl and nbb. With surround 2.0, f is 1.0
    // and c is 0.69.
    Viewing() {
        const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
        const double surround = 2.0;
        const double f = 0.8 + surround / 10.0;
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                     : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        const Vec3 rgbW = times(kXyzToCam16, kWhiteD65);
        for (int i = 0; i < 3; ++i) {
            // At d = 1 this would scale white to exactly 100 in each channel; a smaller d adapts
            // only part of the way.
            rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        }
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        n = yFromLstar(50.0) / kWhiteD65[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // The same weighting as p2 times nbb in fromArgb, so that white comes out at J = 100.
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    }
};

// Built on the first call, which C++ makes thread-safe, so it does not depend on the order in
// which static objects are initialised.
const Viewing& viewing() {
    static const Viewing conditions;
    return conditions;
}

// Linear sRGB (0..100) of CAM16 lightness J, chroma C and hue h; may lie outside the gamut.
Vec3 linearFromJch(double j, double chroma, double hue) {
    const Viewing& v = viewing();
    // J = 0 would divide by zero; alpha 0 makes t, a and b zero, which leaves only the lightness
    // part.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    // Undoes the alpha formula at the end of fromArgb.
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, v.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * kPi / 180.0;
    // The cosine repeats every full turn, so hue needs no shift by 360 here to match fromArgb.
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = v.aw * std::pow(j / 100.0, 1.0 / v.c / v.z);
    const double p1 = eHue * (50000.0 / 13.0) * v.nc * v.ncb;
    const double p2 = ac / v.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const Vec3 rgbA = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                       (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                       (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        // Inverts x = 400f / (f + 27.13). Beyond 400 the quotient turns negative, and a fractional
        // power of it would be NaN, hence the floor at 0; the sign is put back below.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double rgbC =
            (rgbA[i] < 0 ? -1.0 : 1.0) * (100.0 / v.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = rgbC / v.rgbD[i];
    }
    return times(kXyzToSrgb, times(kCam16ToXyz, rgbF));
}

// Finds the J whose colour at this hue and chroma has luminance y (Newton steps on Y ~ J²);
// empty when that colour lies outside the sRGB gamut.
bool solveForY(double hue, double chroma, double y, Vec3& out) {
    double j = std::sqrt(y) * 11.0;
    for (int round = 0; round < 12; ++round) {
        const Vec3 rgb = linearFromJch(j, chroma, hue);
        // A clearly negative channel ends the search at once, but the upper bound waits for
        // convergence, since an early J may overshoot: y = 100 starts at J = 110.
        if (rgb[0] < -0.01 || rgb[1] < -0.01 || rgb[2] < -0.01) {
            return false;
        }
        const double fnj =
            kSrgbToXyz[1][0] * rgb[0] + kSrgbToXyz[1][1] * rgb[1] + kSrgbToXyz[1][2] * rgb[2];
        // Also keeps the Newton step below from dividing by zero.
        if (fnj <= 0) {
            return false;
        }
        if (std::abs(fnj - y) < 0.0005) {
            if (rgb[0] > 100.01 || rgb[1] > 100.01 || rgb[2] > 100.01) {
                return false;
            }
            out = rgb;
            return true;
        }
        // With Y proportional to J², the slope is 2Y/J. At J = 50, Y = 20 and target 18.42, the
        // step is 1.58 * 50 / 40 = 1.975, giving 48.025.
        j -= (fnj - y) * j / (2.0 * fnj);
    }
    // No convergence within 12 rounds counts as out of gamut; `out` is written only on success.
    return false;
}

}  // namespace

Hct Hct::fromArgb(Argb argb) {
    const Viewing& v = viewing();
    const Vec3 xyz = times(kSrgbToXyz, linearFromArgb(argb));
    const Vec3 rgbC = times(kXyzToCam16, xyz);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double d = v.rgbD[i] * rgbC[i];
        // The power is taken of the magnitude, as a negative base would give NaN; the next line
        // restores the sign.
        const double af = std::pow(v.fl * std::abs(d) / 100.0, 0.42);
        rgbA[i] = (d < 0 ? -1.0 : 1.0) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double ac = p2 * v.nbb;
    const double j = 100.0 * std::pow(ac / v.aw, v.c * v.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * v.nc * v.ncb;
    // For black, a, b and u are all 0; the 0.305 keeps the divisor above zero and chroma comes out
    // 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, v.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0), lstarFromArgb(argb)};
}

Argb Hct::solve(double hue, double chroma, double tone) {
    // Near-grey and extreme tones skip the search, and hue is ignored. Tone 50 gives Y 18.42 and
    // channel 119, so FF777777; a tone above 100 is clamped to white.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        const int grey = delinearized(yFromLstar(std::clamp(tone, 0.0, 100.0)));
        const Argb g = static_cast<Argb>(grey);
        return 0xFF000000u | (g << 16) | (g << 8) | g;
    }
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    Vec3 rgb{};
    if (solveForY(hue, chroma, y, rgb)) {
        return argbFromLinear(rgb);
    }
    // Out of gamut: the largest chroma that still fits, found by halving the interval.
    double low = 0.0;
    double high = chroma;
    Vec3 best{};
    bool found = false;
    // `low` moves up to each chroma that fits and `high` down to each that fails: from 100 it
    // tries 50, then 75 or 25. `best` keeps the RGB of the last fit, and hue and Y stay fixed
    // throughout.
    for (int round = 0; round < 40; ++round) {
        const double mid = (low + high) / 2.0;
        Vec3 candidate{};
        if (solveForY(hue, mid, y, candidate)) {
            low = mid;
            best = candidate;
            found = true;
        } else {
            high = mid;
        }
    }
    // When no chroma tried could be solved, the grey of the same luminance keeps the requested
    // tone.
    if (!found) {
        const int grey = delinearized(y);
        const Argb g = static_cast<Argb>(grey);
        return 0xFF000000u | (g << 16) | (g << 8) | g;
    }
    return argbFromLinear(best);
}

// Channels are 8-bit, so a tone read back from solve is only close to the one asked for: the grey
// for tone 50 reads about 50.03.
double lstarFromArgb(Argb argb) {
    const Vec3 xyz = times(kSrgbToXyz, linearFromArgb(argb));
    return lstarFromY(xyz[1]);
}

}  // namespace vamu::theme
