/*
 * Checks how a free-form country label becomes a two-letter code, a flag emoji and a picture path.
 * The tests follow the order of the lookup: first the table of names, then the normalising of a
 * label, then label to code, and last the two results built on the code. A label that yields no
 * code ends in a globe in both of those results. The picture test builds its own temporary folder,
 * so it needs no real image files.
 */
#include "app/core/utils/country_flag.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vamu::flags {
namespace {

// Builds the expected flag without the code under test, by shifting each letter to its regional
// indicator. For "S" that is 83 + 127397 = 127480, which is U+1F1F8. The shift holds only for the
// capitals A to Z.
QString indicators(const char* code) {
    QString out;
    for (const char* c = code; *c; ++c) {
        const char32_t point = static_cast<char32_t>(*c) + 127397;
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

// The row count catches a lost or doubled row; the samples catch damaged text, since they carry
// accents, a curly apostrophe, ampersands, brackets and Burmese script.
TEST(CountryTable, HasEveryRowAndTheTellingNames) {
    EXPECT_EQ(countries().size(), 262);
    struct Case {
        const char* code;
        const char* english;
        const char* burmese;
    };
    const Case cases[] = {
        {"AC", "Ascension Island", "အဆန်းရှင်းကျွန်း"},
        {"EA", "Ceuta & Melilla", "ဆယ်ဥတာနှင့်မယ်လီလ်လာ"},
        {"DY", "Benin", "ဘီနင်"},
        {"MM", "Myanmar (Burma)", "မြန်မာ"},
        {"HK", "Hong Kong SAR China", "ဟောင်ကောင် (တရုတ်ပြည်)"},
        {"CI", "Côte d’Ivoire", "ကို့တ် ဒီဗွာ"},
        {"US", "United States", "အမေရိကန် ပြည်ထောင်စု"},
        {"UM", "U.S. Outlying Islands", "ယူနိုက်တက်စတိတ် ကျွန်းနိုင်ငံများ"},
        {"ST", "São Tomé & Príncipe", "ဆောင်တူမေးနှင့် ပရင်စီပီ"},
        {"ZW", "Zimbabwe", "ဇင်ဘာဘွေ"},
    };
    for (const Case& c : cases) {
        const CountryNames names = countries().value(QString::fromLatin1(c.code));
        EXPECT_EQ(names.english, QString::fromUtf8(c.english)) << c.code;
        EXPECT_EQ(names.burmese, QString::fromUtf8(c.burmese)) << c.code;
    }
}

// Punctuation separates words, runs of separators shrink to one space and the ends are trimmed.
// Accents stay: "Côte" becomes "côte", not "cote", so the unaccented spelling in the next test has
// to be matched some other way.
TEST(CountryFlag, Normalize) {
    EXPECT_EQ(normalize(QStringLiteral("Côte d’Ivoire")), QStringLiteral("côte d ivoire"));
    EXPECT_EQ(normalize(QStringLiteral("  St. Kitts & Nevis ")), QStringLiteral("st kitts nevis"));
    EXPECT_EQ(normalize(QStringLiteral("Guinea\u2013Bissau")), QStringLiteral("guinea bissau"));
}

// Codes match in any letter case and with spaces around them, and the English and Burmese names
// lead to the same code. A name is not matched by its parts or by guesswork: "Antigua and Barbuda"
// yields nothing, and neither does a label that is itself a flag emoji.
TEST(CountryFlag, LabelsToCodes) {
    struct Case {
        const char* label;
        const char* code;  // nullptr: none
    };
    const Case cases[] = {
        {"Singapore", "SG"},
        {"singapore", "SG"},
        {"SG", "SG"},
        {" sg ", "SG"},
        {"Sg", "SG"},
        {"United States", "US"},
        {"USA", "US"},
        {"U.S.A.", "US"},
        {"u s", "US"},
        {"Myanmar (Burma)", "MM"},
        {"Myanmar", "MM"},
        {"Burma", "MM"},
        {"မြန်မာ", "MM"},
        {"Côte d’Ivoire", "CI"},
        {"Cote d'Ivoire", "CI"},
        {"Ivory Coast", "CI"},
        {"Benin", "DY"},
        {"ဘီနင်", "DY"},
        {"Vanuatu", "VU"},
        {"Vietnam", "VN"},
        {"ဟောင်ကောင်", "HK"},
        {"Hong Kong", "HK"},
        {"EU", "EU"},
        {"UN", "UN"},
        {"Türkiye", "TR"},
        {"St. Lucia", "LC"},
        {"Antigua and Barbuda", nullptr},
        {"Atlantis", nullptr},
        {"", nullptr},
        {"🇸🇬", nullptr},
    };
    for (const Case& c : cases) {
        const auto code = countryCode(QString::fromUtf8(c.label));
        if (c.code) {
            // Has to be an ASSERT: it leaves the test before the next line reads an empty
            // optional.
            ASSERT_TRUE(code.has_value()) << c.label;
            EXPECT_EQ(*code, QString::fromLatin1(c.code)) << c.label;
        } else {
            EXPECT_FALSE(code.has_value()) << c.label;
        }
    }
}

TEST(CountryFlag, FlagsAndGlobalLabels) {
    // Compared with literal code points, so one case does not depend on the arithmetic in
    // indicators().
    EXPECT_EQ(countryFlag(QStringLiteral("GB")), QString::fromUcs4(U"\U0001F1EC\U0001F1E7"));
    EXPECT_EQ(countryFlag(QStringLiteral("Singapore")), indicators("SG"));
    EXPECT_EQ(countryFlag(QStringLiteral("u s a")), indicators("US"));
    const QString globe = QStringLiteral("🌐");
    for (const char* label :
         {"Global", "WORLD", " all regions ", "Worldwide", "", "Atlantis", "🇸🇬", "ကမ္ဘာလုံးဆိုင်ရာ"}) {
        EXPECT_EQ(countryFlag(QString::fromUtf8(label)), globe) << label;
    }
}

TEST(CountryFlag, PictureWithGlobeWhenMissing) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("assets/windows_flags")));
    const QString folder = root.path() + QStringLiteral("/assets/windows_flags/");
    // Opening for writing is enough to create an empty file, so the test shows that the presence
    // of the picture decides, not its content.
    for (const char* name : {"eu.png", "un.png"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The base ends in a slash because the expected picture path is the base followed directly by
    // "assets/windows_flags/" and the lower-case code.
    const QString base = root.path() + QLatin1Char('/');

    const WindowsFlag eu = windowsFlag(QStringLiteral("EU"), base);
    EXPECT_FALSE(eu.globe);
    EXPECT_EQ(eu.picture, folder + QStringLiteral("eu.png"));
    EXPECT_EQ(eu.label, QStringLiteral("EU"));
    EXPECT_FALSE(windowsFlag(QStringLiteral("United Nations"), base).globe);

    // Benin is DY, the later row; no dy.png here, so the globe shows.
    const WindowsFlag benin = windowsFlag(QStringLiteral("Benin"), base);
    EXPECT_TRUE(benin.globe);
    // The same label is asked again once its file exists. The answer must change from the globe to
    // the picture, so an earlier miss may not be remembered.
    QFile dy(folder + QStringLiteral("dy.png"));
    ASSERT_TRUE(dy.open(QIODevice::WriteOnly));
    dy.close();
    EXPECT_EQ(windowsFlag(QStringLiteral("Benin"), base).picture,
              folder + QStringLiteral("dy.png"));

    EXPECT_TRUE(windowsFlag(QStringLiteral("Global"), base).globe);
    EXPECT_TRUE(windowsFlag(QString(), base).globe);
}

}  // namespace
}  // namespace vamu::flags
