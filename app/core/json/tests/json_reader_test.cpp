#include "app/core/json/json_reader.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include "app/core/errors/failure.h"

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

}  // namespace
}  // namespace vamu::json
