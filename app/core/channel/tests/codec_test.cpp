/*
 * Checks the codec against fixed bytes, by round trips and with malformed input. The fixed bytes
 * matter because a round trip alone would still pass if encoder and decoder shared the same
 * mistake.
 */
#include <gtest/gtest.h>

#include "app/core/channel/codec.h"
#include "app/core/errors/failure.h"

namespace vamu::channel {
namespace {

// Takes ints so that values above 127, such as 0xfe, can be listed without a narrowing error.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b) {
        out.append(static_cast<char>(v));
    }
    return out;
}

TEST(Codec, EncodesEachKindInTheStandardLayout) {
    struct Case {
        Value value;
        QByteArray encoded;
    } cases[] = {
        {Value(), bytes({0})},
        {Value(true), bytes({1})},
        {Value(false), bytes({2})},
        {Value(std::int32_t{-2}), bytes({3, 0xfe, 0xff, 0xff, 0xff})},
        {Value("x64"), bytes({7, 3, 'x', '6', '4'})},
        {Value(Map{{"a", Value(std::int32_t{1})}}), bytes({13, 1, 7, 1, 'a', 3, 1, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeValue(c.value), c.encoded) << describe(c.value);
        EXPECT_EQ(decodeValue(c.encoded), c.value) << describe(c.value);
    }
}

TEST(Codec, LongTextsUseTheWideSizeForms) {
    // The numbers sit on both sides of each change of form: 253 is the last one-byte size, 254 the
    // first 16-bit one, 65535 the last of those and 65536 the first 32-bit one.
    for (std::size_t n : {253u, 254u, 65535u, 65536u}) {
        const Value v(std::string(n, 'x'));
        EXPECT_EQ(decodeValue(encodeValue(v)), v) << n;
    }
    // 7 is the text type, the first 254 is the marker, and 254 0 is the size in little-endian
    // order.
    EXPECT_EQ(encodeValue(Value(std::string(254, 'x'))).left(4), bytes({7, 254, 254, 0}));
}

TEST(Codec, CallsAndRepliesRoundTrip) {
    const MethodCall call{"state", Value("online")};
    const MethodCall back = decodeCall(encodeCall(call));
    EXPECT_EQ(back.method, "state");
    EXPECT_EQ(back.argument, Value("online"));

    const Reply error = decodeReply(encodeReply(ErrorReply{"no_uplink", "No network route"}));
    // Stops the test here on another kind of reply, since std::get would throw below.
    ASSERT_TRUE(std::holds_alternative<ErrorReply>(error));
    EXPECT_EQ(std::get<ErrorReply>(error).code, "no_uplink");
    EXPECT_EQ(std::get<ErrorReply>(error).message, "No network route");

    EXPECT_TRUE(std::holds_alternative<NotImplemented>(decodeReply(encodeReply(NotImplemented{}))));
    const Reply ok = decodeReply(encodeReply(Success{Value(std::int32_t{7})}));
    EXPECT_EQ(std::get<Success>(ok).value, Value(std::int32_t{7}));
}

TEST(Codec, MalformedBytesAreFormatErrors) {
    const QByteArray bad[] = {
        bytes({7, 5, 'a'}),                 // text shorter than its size
        bytes({3, 1, 0}),                   // truncated integer
        bytes({6, 0, 0, 0, 0, 0, 0, 0, 0}), // a double: not carried on this channel
        bytes({13, 1, 3, 1, 0, 0, 0, 0}),   // map key that is not text
        bytes({1, 1}),                      // trailing byte
    };
    for (const auto& b : bad) {
        EXPECT_THROW(decodeValue(b), FormatError) << b.toHex().toStdString();
    }
    // An envelope of 2 is neither success nor error.
    EXPECT_THROW(decodeReply(bytes({2, 0})), FormatError);
    // A valid integer stands where the method name belongs.
    EXPECT_THROW(decodeCall(bytes({3, 1, 0, 0, 0, 0})), FormatError);
}

TEST(Codec, DeepNestingIsRefusedInsteadOfOverflowingTheStack) {
    QByteArray deep;
    for (int i = 0; i < 100000; ++i) {
        // Each round opens a map with one pair and writes its key, so the next round becomes that
        // pair's value. Decoding stops after 33 rounds, or 165 bytes, when the value at depth 33
        // is refused.
        deep += bytes({13, 1, 7, 1, 'k'});
    }
    // The closing null makes the bytes complete, so only the depth can be the reason for the
    // refusal.
    deep += bytes({0});
    EXPECT_THROW(decodeValue(deep), FormatError);
}

}  // namespace
}  // namespace vamu::channel
