/*
 * Resolves a free-text label to a region code, the code to a pair of regional-indicator
 * characters, and that pair to a picture path. The lookup tables are built on first use from the
 * one table text and stay unchanged for the rest of the run. Names match only in normal form, so
 * index keys and labels have to go through the same normalisation. A label that resolves to
 * nothing becomes the globe, and the picture step recognises that case by comparing with the same
 * constant.
 */
#include "app/core/utils/country_flag.h"

#include <QFile>
#include <QRegularExpression>

namespace vamu::flags {

namespace {

const QString kGlobe = QStringLiteral("🌐");
constexpr char32_t kIndicatorOffset = 127397;   // 'A' + offset = U+1F1E6
constexpr char32_t kIndicatorToLower = 127365;  // U+1F1E6 - offset = 'a'

// The dash at the end of the brackets is a literal one; moved between two characters it would form
// a range. The plus makes a whole run one match, so a comma followed by a space leaves a single
// space.
const QRegularExpression& labelSeparators() {
    static const QRegularExpression separators(
        QStringLiteral("[\\s._,()/&'’\u2010\u2011\u2013\u2014-]+"));
    return separators;
}

// Expects a normalised label, and the words listed must be in normal form too: All-Regions arrives
// as "all regions" and matches.
bool isGlobal(const QString& normal) {
    static const QStringList global = {QStringLiteral("global"),    QStringLiteral("world"),
                                       QStringLiteral("worldwide"), QStringLiteral("international"),
                                       QStringLiteral("unknown"),   QStringLiteral("all regions"),
                                       QStringLiteral("ကမ္ဘာလုံးဆိုင်ရာ")};
    return global.contains(normal);
}

struct Alias {
    const char* name;
    const char* code;
};

// These names go into the index as written, without normalising, so they must be lower case with
// single spaces. Normalising keeps accents: the table's Côte d’Ivoire becomes "côte d ivoire", and
// the plain spelling needs its own entry.
constexpr Alias kAliases[] = {
    {"britain", "GB"},
    {"burma", "MM"},
    {"cape verde", "CV"},
    {"cote d ivoire", "CI"},
    {"czech republic", "CZ"},
    {"east timor", "TL"},
    {"england", "GB"},
    {"ivory coast", "CI"},
    {"great britain", "GB"},
    {"hong kong", "HK"},
    {"hongkong", "HK"},
    {"korea", "KR"},
    {"korea republic of", "KR"},
    {"macedonia", "MK"},
    {"macau", "MO"},
    {"vatican city", "VA"},
    {"macao", "MO"},
    {"myanmar", "MM"},
    {"palestine", "PS"},
    {"republic of korea", "KR"},
    {"russian federation", "RU"},
    {"swaziland", "SZ"},
    {"the netherlands", "NL"},
    {"turkey", "TR"},
    {"turkiye", "TR"},
    {"u k", "GB"},
    {"uk", "GB"},
    {"u s", "US"},
    {"u s a", "US"},
    {"usa", "US"},
    {"united states of america", "US"},
    {"viet nam", "VN"},
};

// Table order matters for the name index (a later row wins), so the rows are kept as parsed.
struct Row {
    QString code;
    CountryNames names;
};

const QList<Row>& rows() {
    static const QList<Row> parsed = [] {
        QList<Row> out;
        const QString text = QString::fromUtf16(countryTable()).trimmed();
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // Skips the two letters of the code and the bar after them, leaving the two names.
            const QStringList names = line.mid(3).split(QLatin1Char('|'));
            // value() gives an empty string for a missing name, where indexing would go out of
            // range.
            out.append({line.left(2), {names.value(0), names.value(1)}});
        }
        return out;
    }();
    return parsed;
}

}  // namespace

const QMap<QString, CountryNames>& countries() {
    static const QMap<QString, CountryNames> table = [] {
        QMap<QString, CountryNames> out;
        for (const Row& row : rows()) {
            out.insert(row.code, row.names);
        }
        return out;
    }();
    return table;
}

QString normalize(const QString& label) {
    // U.S.A. becomes "u.s.a.", then "u s a " with a space left by the last dot. The second trim
    // removes that space, and the result matches the alias.
    QString text = label.trimmed().toLower();
    text.replace(labelSeparators(), QStringLiteral(" "));
    return text.trimmed();
}

const QHash<QString, QString>& countryCodes() {
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> out;
        for (const Row& row : rows()) {
            for (const QString& name : {row.names.english, row.names.burmese}) {
                out.insert(normalize(name), row.code);
                // Looked up in the raw name, since normalising turns the bracket into a space.
                // Myanmar (Burma) is indexed as "myanmar burma" and as "myanmar".
                const qsizetype bracket = name.indexOf(QStringLiteral(" ("));
                if (bracket >= 0) {
                    out.insert(normalize(name.left(bracket)), row.code);
                }
            }
        }
        // Added last, so an alias replaces a table name with the same key.
        for (const Alias& alias : kAliases) {
            out.insert(QString::fromLatin1(alias.name), QString::fromLatin1(alias.code));
        }
        return out;
    }();
    return index;
}

std::optional<QString> countryCode(const QString& label) {
    // A code is tried before any name, in either case: "de" gives DE. "uk" is not a code in the
    // table, so it falls through to the aliases and gives GB.
    const QString upper = label.trimmed().toUpper();
    if (countries().contains(upper)) {
        return upper;
    }
    const auto found = countryCodes().constFind(normalize(label));
    if (found == countryCodes().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QString countryFlag(const QString& label) {
    if (isGlobal(normalize(label))) {
        return kGlobe;
    }
    const std::optional<QString> code = countryCode(label);
    if (!code) {
        return kGlobe;
    }
    QString flag;
    for (const QChar letter : *code) {
        // For DE, D is 68 and becomes 127465 (U+1F1E9), E is 69 and becomes U+1F1EA. Both lie
        // above U+FFFF, so each takes two QChars in the string, and the reverse step has to read
        // whole code points.
        const char32_t indicator = letter.unicode() + kIndicatorOffset;
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

WindowsFlag windowsFlag(const QString& label, const QString& assetRoot) {
    // Starts as the globe with no picture, so the early return and a missing file both leave a
    // complete result.
    WindowsFlag result;
    result.label = label;
    const QString flag = countryFlag(label);
    if (flag == kGlobe) {
        return result;
    }
    QString letters;
    for (const char32_t point : flag.toUcs4()) {
        // Turns the indicators back into the lower-case letters of the file name: 127465 - 127365
        // = 100, which is d, so DE leads to de.png.
        letters += QChar(static_cast<char16_t>(point - kIndicatorToLower));
    }
    // The parts are joined without adding a slash, so the root given must end in one.
    const QString picture =
        assetRoot + QStringLiteral("assets/windows_flags/") + letters + QStringLiteral(".png");
    if (QFile::exists(picture)) {
        result.globe = false;
        result.picture = picture;
    }
    return result;
}

}  // namespace vamu::flags
