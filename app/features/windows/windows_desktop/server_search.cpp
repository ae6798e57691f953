/*
 * Filters servers by what the user typed. The query is normalized and split into words, and a row
 * stays when each word occurs somewhere in its joined texts. Both entry points share that test, so
 * a single row and a whole list are judged alike.
 */
#include "app/features/windows/windows_desktop/server_search.h"

#include <QStringList>

#include "app/core/utils/country_flag.h"

namespace vamu::desktop {

namespace {

// The row's searchable texts in normal form, kept apart so that no word matches across two.
QString haystack(const ServerRow& row) {
    QStringList parts = {flags::normalize(row.name), flags::normalize(row.protocol),
                         flags::normalize(row.country)};
    // A label with no known country code is still searchable by its own text.
    if (const std::optional<QString> code = flags::countryCode(row.country)) {
        const flags::CountryNames names = flags::countries().value(*code);
        parts << code->toLower() << flags::normalize(names.english)
              << flags::normalize(names.burmese);
    }
    return parts.join(QLatin1Char('|'));
}

QStringList words(const QString& query) {
    return flags::normalize(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool matchesWords(const ServerRow& row, const QStringList& wanted) {
    if (wanted.isEmpty()) {
        return true;
    }
    const QString text = haystack(row);
    for (const QString& word : wanted) {
        // A part of a word is enough, so "jap" finds "japan", and the order of the words does not
        // matter.
        if (!text.contains(word)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool matchesSearch(const ServerRow& row, const QString& query) {
    return matchesWords(row, words(query));
}

QList<ServerRow> searchRows(const QList<ServerRow>& rows, const QString& query) {
    // Split once here rather than again for each row.
    const QStringList wanted = words(query);
    if (wanted.isEmpty()) {
        // Hands back a list sharing the same data, which lets ServerRowModel recognise an
        // unchanged source by its address.
        return rows;
    }
    QList<ServerRow> out;
    for (const ServerRow& row : rows) {
        if (matchesWords(row, wanted)) {
            out.append(row);
        }
    }
    return out;
}

}  // namespace vamu::desktop
