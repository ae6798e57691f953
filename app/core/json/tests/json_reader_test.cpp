#include "app/core/json/json_reader.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include "app/core/errors/failure.h"
#include "app/core/json/json_read_aside.h"
#include "testing/run.h"

namespace vamu::json {
namespace {

QByteArray nested(int depth, const QByteArray& inner = "1") {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

TEST(JsonReaderTest, NestingIsCountedOutsideStringsOnly) {
    struct Case {
        QByteArray text;
        int depth;
    } cases[] = {
        {"1", 0},
        {"{}", 1},
        {R"({"a":[{"b":[]}],"c":{}})", 4},
        {R"(["[[[[", "\"{{{{"])", 1},  // brackets and escaped quotes inside strings
        {R"(["\\", [[]]])", 3},        // an escaped backslash ends before the quote
        {nested(64), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(nestingDepth(c.text, 100), c.depth);
    }
    EXPECT_EQ(nestingDepth(nested(60000), 64), 65);
}

TEST(JsonReaderTest, DeepMalformedOrInvalidTextIsAFormatError) {
    EXPECT_EQ(readJson(nested(kMaxDepth)).size(), 1u);
    EXPECT_EQ(readJson(R"({"a":"[[[["})")["a"], "[[[[");
    for (const QByteArray& bad : {nested(kMaxDepth + 1), nested(60000), QByteArray(60000, '{'),
                                  QByteArray("{\"a\":"), QByteArray(""), QByteArray("\"\xff\"")}) {
        SCOPED_TRACE(bad.left(40).toStdString());
        EXPECT_THROW(readJson(bad), FormatError);
    }
    EXPECT_THROW(readJson(nested(5), 4), FormatError);
}

// A large text is parsed beside the loop and handed back whole; its failures arrive as the
// same FormatError. A small one is read at once, without a turn of the loop.
TEST(JsonReaderTest, LargeTextsAreReadAsideWithTheSameRules) {
    QByteArray large = R"({"servers":[)";
    for (int i = 0; large.size() < kReadAsideBytes; ++i) {
        large += (i ? "," : "") + QByteArray(R"({"id":"s)") + QByteArray::number(i) + R"("})";
    }
    large += "]}";
    EXPECT_EQ(testing::run(readJsonAside(large)), readJson(large));

    QByteArray deep = large;
    deep.insert(1, R"("deep":)" + nested(kMaxDepth + 1) + ",");
    EXPECT_THROW(testing::run(readJsonAside(deep)), FormatError);
    EXPECT_THROW(testing::run(readJsonAside(large.left(large.size() - 1))), FormatError);

    bool done = false;
    auto small = [&]() -> async::Task<void> {
        EXPECT_EQ((co_await readJsonAside(R"({"a":1})"))["a"], 1);
        done = true;
    };
    async::spawn(small());
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vamu::json
