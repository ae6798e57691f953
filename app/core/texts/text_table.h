#pragma once
// One table of a feature's texts in English and Burmese, indexed by the feature's key enum.
// The table lists every key once, in the enum's order (checked at compile time), so a lookup is
// an index and the map handed to QML holds every text under its name.

#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <iterator>

namespace vamu {

template <typename Key>
struct TextEntry {
    Key key;
    const char* name;  // for QML
    const char* english;
    const char* burmese;
};

template <typename Key, std::size_t N>
constexpr bool textsInKeyOrder(const TextEntry<Key> (&table)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].key != static_cast<Key>(i)) {
            return false;
        }
    }
    return N == static_cast<std::size_t>(Key::Count_);
}

template <typename Key, std::size_t N>
QString tableText(const TextEntry<Key> (&table)[N], Key key, bool burmese) {
    const TextEntry<Key>& entry = table[static_cast<std::size_t>(key)];
    return QString::fromUtf8(burmese ? entry.burmese : entry.english);
}

template <typename Key, std::size_t N>
QVariantMap tableTextMap(const TextEntry<Key> (&table)[N], bool burmese) {
    QVariantMap map;
    for (const TextEntry<Key>& entry : table) {
        map.insert(QString::fromLatin1(entry.name),
                   QString::fromUtf8(burmese ? entry.burmese : entry.english));
    }
    return map;
}

}  // namespace vamu
