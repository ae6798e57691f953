// The scheme generator against the reference implementation of the Material colour utilities,
// run with node from the project's npm packages.

#include "app/core/theme/tonal_scheme.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace vamu::theme {
namespace {

// The source path comes in as a macro from the build, so the scripts are found whatever the
// working directory is.
const std::filesystem::path kHere = std::filesystem::path(VAMU_SOURCE_DIR) / "app/core/theme";
// Three steps up from app/core/theme lead to the project root, where node_modules is expected.
const std::filesystem::path kModules =
    kHere.parent_path().parent_path().parent_path() / "node_modules";

// Largest difference over red, green and blue, with alpha left out. The channels become int before
// subtracting, since unsigned 0x10 - 0x11 would wrap to a huge number instead of giving 1.
int channelDistance(Argb a, Argb b) {
    int worst = 0;
    for (int shift : {16, 8, 0}) {
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                         static_cast<int>((b >> shift) & 0xFF)));
    }
    return worst;
}

// Lets a role be looked up by the name the reference script prints. The keys must match that
// spelling exactly, and a role printed by the script but absent here makes at() throw in the
// comparison below. Roles such as secondary, error and surfaceDim are not in the map, so this
// comparison doesn't cover them.
std::map<std::string, Argb> roles(const ColorScheme& s) {
    return {{"primary", s.primary},
            {"onPrimary", s.onPrimary},
            {"primaryContainer", s.primaryContainer},
            {"onPrimaryContainer", s.onPrimaryContainer},
            {"secondaryContainer", s.secondaryContainer},
            {"onSecondaryContainer", s.onSecondaryContainer},
            {"tertiary", s.tertiary},
            {"tertiaryContainer", s.tertiaryContainer},
            {"surface", s.surface},
            {"onSurface", s.onSurface},
            {"onSurfaceVariant", s.onSurfaceVariant},
            {"surfaceContainerLowest", s.surfaceContainerLowest},
            {"surfaceContainerLow", s.surfaceContainerLow},
            {"surfaceContainer", s.surfaceContainer},
            {"surfaceContainerHigh", s.surfaceContainerHigh},
            {"surfaceContainerHighest", s.surfaceContainerHighest},
            {"inverseSurface", s.inverseSurface},
            {"inversePrimary", s.inversePrimary},
            {"outline", s.outline},
            {"outlineVariant", s.outlineVariant}};
}

// Runs the reference once for all seeds and compares its output line by line. A line holds the
// seed in hexadecimal, a dark flag, and then name=value pairs separated by spaces. Hue, chroma and
// tone are decimal numbers, the other values hexadecimal colours.
TEST(TonalScheme, MatchesReferenceImplementation) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // A machine without node or the package skips the test rather than failing it, so a run
    // without failures doesn't prove that the comparison took place.
    if (node.isEmpty() ||
        !std::filesystem::exists(kModules / "@material/material-color-utilities")) {
        GTEST_SKIP() << "node or @material/material-color-utilities missing (run scripts/setup)";
    }
    const QStringList seeds = {"ff4da8ff", "ff6750a4", "ffb3261e", "ff00ff00",
                               "ffffde3f", "ff1268d5", "ff35d07f", "ff777777"};
    // Node loads the register module before the main script; the modules folder and the seeds
    // follow as the script's own arguments, in that order.
    QStringList arguments = {QStringLiteral("--import"),
                             QString::fromStdString((kHere / "oracle/register.mjs").string()),
                             QString::fromStdString((kHere / "oracle/scheme_oracle.mjs").string()),
                             QString::fromStdString(kModules.string())};
    arguments += seeds;
    QProcess oracle;
    oracle.start(node, arguments);
    // Waits up to 30 seconds. A process that can't start or runs too long gives false, and the
    // assertion ends the test before the exit code or the output is read.
    ASSERT_TRUE(oracle.waitForFinished(30000));
    ASSERT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(oracle.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // One light and one dark line per seed, so the eight seeds need 16 lines. Without this check,
    // truncated output would pass with fewer comparisons.
    ASSERT_EQ(lines.size(), seeds.size() * 2);

    int worst = 0;
    for (const QString& line : lines) {
        const QStringList fields = line.split(' ');
        const Argb seed = fields[0].toUInt(nullptr, 16);
        // Only the text 1 selects the dark scheme; any other flag is taken as light.
        const bool dark = fields[1] == QStringLiteral("1");
        const auto ours = roles(tonalSpotScheme(seed, dark));
        const Hct hct = Hct::fromArgb(seed);
        // Fields 0 and 1 are the seed and the flag, so the pairs start at 2.
        for (qsizetype i = 2; i < fields.size(); ++i) {
            const QStringList pair = fields[i].split('=');
            const std::string name = pair[0].toStdString();
            // These three describe the seed itself and are held to a millionth, much tighter than
            // the roles, because they are compared before any rounding to 8-bit channels.
            if (name == "hue" || name == "chroma" || name == "tone") {
                const double expected = pair[1].toDouble();
                const double actual = name == "hue"      ? hct.hue
                                      : name == "chroma" ? hct.chroma
                                                         : hct.tone;
                EXPECT_NEAR(actual, expected, 1e-6) << name << " of " << fields[0].toStdString();
                continue;
            }
            const Argb expected = pair[1].toUInt(nullptr, 16);
            const Argb actual = ours.at(name);
            const int distance = channelDistance(actual, expected);
            worst = std::max(worst, distance);
            // One step per channel is allowed for rounding: 0x80 against 0x81 passes, 0x80 against
            // 0x82 fails.
            EXPECT_LE(distance, 1)
                << name << " seed " << fields[0].toStdString() << " dark " << dark << std::hex
                << " ours " << actual << " reference " << expected;
        }
    }
    // Stored in the test report, so a drift from 0 to 1 can be seen although the test still
    // passes.
    RecordProperty("worstChannelDistance", worst);
}

// At tones 0 and 100 the sRGB gamut holds nothing but black and white, so the palette's chroma of
// 36 has to give way completely.
TEST(TonalScheme, ExtremeTonesAreBlackAndWhite) {
    const TonalPalette palette = tonalSpotPalettes(0xFF4DA8FF).primary;
    EXPECT_EQ(palette.tone(0), 0xFF000000u);
    EXPECT_EQ(palette.tone(100), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vamu::theme
