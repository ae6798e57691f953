#pragma once
// Country labels of server records turned into flags. A label is free text: a two-letter region
// code, an English or Burmese country name, or a word such as "Global".

#include <QHash>
#include <QMap>
#include <QString>
#include <optional>

namespace vamu::flags {

struct CountryNames {
    QString english;
    QString burmese;
};

// The region table, code -> [English, Burmese], parsed once from countryTable().
const QMap<QString, CountryNames>& countries();

// The table text: lines of code "|" English "|" Burmese.
const char16_t* countryTable();

// Trimmed, lower case, every run of separators (white space . _ , ( ) / & ' ’ and the dashes) one
// space.
QString normalize(const QString& label);

// Normal form of every name (and of the part before " (") plus the aliases -> code.
const QHash<QString, QString>& countryCodes();

std::optional<QString> countryCode(const QString& label);

// Two regional-indicator characters, or "🌐" for global labels and labels without a code.
QString countryFlag(const QString& label);

// The small picture of a server row: a flag file, or the globe icon when no flag applies or the
// file is missing.
struct WindowsFlag {
    bool globe = true;
    QString picture;  // resource path of the flag file when not globe
    QString label;    // accessibility label: the label as given
    static constexpr int width = 24;
    static constexpr int height = 18;
    static constexpr int radius = 3;
    static constexpr int globeSize = 21;
};

// `assetRoot` is where "assets/windows_flags/" lives; the program's resources by default.
WindowsFlag windowsFlag(const QString& label, const QString& assetRoot = QStringLiteral(":/"));

}  // namespace vamu::flags
