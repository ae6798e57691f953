#include "app/features/windows/windows_desktop/server_search.h"

#include <gtest/gtest.h>

namespace vamu::desktop {
namespace {

const QList<ServerRow> kRows = {
    {"sg-1", "Singapore 1", "SG", "VLESS"},
    {"jp-1", "Tokyo", "Japan", "VMESS"},
    {"us-1", "New York", "United States", "SS"},
    {"mm-1", "Yangon", QStringLiteral("မြန်မာ"), "WIREGUARD"},
    {"gl-1", "Anycast", "Global", "VLESS"},
    {"xx-1", "Nowhere", "", ""},
};

QStringList ids(const QString& query) {
    QStringList out;
    for (const ServerRow& row : searchRows(kRows, query)) {
        out << row.id;
    }
    return out;
}

TEST(ServerSearch, MatchesNameCountryAndProtocol) {
    struct Case {
        QString query;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"sg-1", "jp-1", "us-1", "mm-1", "gl-1", "xx-1"}},
        {"   ", {"sg-1", "jp-1", "us-1", "mm-1", "gl-1", "xx-1"}},
        {"tok", {"jp-1"}},
        {"TOKYO", {"jp-1"}},
        {"japan", {"jp-1"}},  // the label itself
        {"singapore", {"sg-1"}},
        {"sg", {"sg-1"}},                     // the code
        {QStringLiteral("စင်္ကာပူ"), {"sg-1"}},  // Burmese name of a coded label
        {QStringLiteral("ဂျပန်"), {"jp-1"}},   // Burmese name of an English label
        {QStringLiteral("မြန်မာ"), {"mm-1"}},  // Burmese label
        {"burma", {"mm-1"}},                  // English name of a Burmese label
        {"united states", {"us-1"}},
        {"NEW york", {"us-1"}},
        {"vless", {"sg-1", "gl-1"}},
        {"wireguard", {"mm-1"}},
        {"vless sing", {"sg-1"}},  // every word
        {"vless tokyo", {}},
        {"new-york", {"us-1"}},
        {"zz", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(c.query), c.expected) << c.query.toStdString();
    }
}

TEST(ServerSearch, WordsDoNotMatchAcrossFields) {
    // "york|ss" must not answer "yorkss"; the fields are searched one by one.
    EXPECT_FALSE(matchesSearch(kRows[2], "yorkss"));
    EXPECT_TRUE(matchesSearch(kRows[2], "york ss"));
}

}  // namespace
}  // namespace vamu::desktop
