// What a reader of the latency table gets between two looks: the ids set since, or "start
// over" whenever that list would not be the whole story.

#include "app/features/windows/windows_tunnel/latency_table.h"

#include <gtest/gtest.h>

namespace vamu::tunnel {
namespace {

// Makes both kinds of answer comparable as lists: nullopt becomes the one entry "(start over)",
// while an empty span stays an empty list, meaning nothing new.
std::vector<std::string> ids(const std::optional<std::span<const std::string>>& changed) {
    return changed ? std::vector<std::string>(changed->begin(), changed->end())
                   : std::vector<std::string>{"(start over)"};
}

TEST(LatencyTable, AReaderGetsTheIdsSetSinceItsMarkOrStartsOver) {
    LatencyTable table;
    const LatencyTable::Mark empty = table.mark();
    table.set("a", 10);
    table.set("b", 20);
    const LatencyTable::Mark two = table.mark();
    table.set("a", 11);
    // Each set is listed and repeats are not merged, so "a", set twice after this mark, comes
    // twice.
    EXPECT_EQ(ids(table.changedSince(empty)), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(ids(table.changedSince(two)), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(table.changedSince(table.mark())), (std::vector<std::string>{}));
    EXPECT_EQ(table.at("a"), 11);

    const LatencyTable::Mark beforeErase = table.mark();
    table.erase("zz");  // nothing removed: nothing to start over for
    EXPECT_EQ(ids(table.changedSince(beforeErase)), (std::vector<std::string>{}));
    // A list of set ids cannot tell of a removal, so a mark taken before it must start over; one
    // taken afterwards works as usual.
    table.erase("b");
    EXPECT_EQ(ids(table.changedSince(beforeErase)), (std::vector<std::string>{"(start over)"}));
    const LatencyTable::Mark afterErase = table.mark();
    table.set("c", 30);
    EXPECT_EQ(ids(table.changedSince(afterErase)), (std::vector<std::string>{"c"}));

    // Assigning a map replaces the whole content, so "a" is gone and the earlier mark no longer
    // holds.
    table = LatencyMap{{"x", 1}};
    EXPECT_EQ(ids(table.changedSince(afterErase)), (std::vector<std::string>{"(start over)"}));
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.count("a"), 0u);
}

TEST(LatencyTable, AReaderFurtherBehindThanTheTableRemembersStartsOver) {
    LatencyTable table;
    const LatencyTable::Mark first = table.mark();
    LatencyTable::Mark recent;
    // Only 700 ids exist, but 10000 sets are made: the first mark is 10000 changes behind, the
    // recent one just 10.
    for (int i = 0; i < 10000; ++i) {
        if (i == 9990) {
            recent = table.mark();
        }
        table.set("s" + std::to_string(i % 700), i);
    }
    EXPECT_EQ(ids(table.changedSince(first)), (std::vector<std::string>{"(start over)"}));
    const std::vector<std::string> last = ids(table.changedSince(recent));
    ASSERT_EQ(last.size(), 10u);
    // 9990 % 700 is 190 and 9999 % 700 is 199, so the list runs from s190 to s199 in the order of
    // setting.
    EXPECT_EQ(last.front(), "s" + std::to_string(9990 % 700));
    EXPECT_EQ(last.back(), "s" + std::to_string(9999 % 700));
    LatencyTable::Mark later = table.mark();
    later.changes += 1;  // a mark of another table, or one from the future
    EXPECT_EQ(ids(table.changedSince(later)), (std::vector<std::string>{"(start over)"}));
}

}  // namespace
}  // namespace vamu::tunnel
