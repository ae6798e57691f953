/*
 * Runs checkWindowsPreviewHost against a fake host and pins down three outcomes: true for a
 * compatible getHostInfo answer, false for a wrong, failed or absent one, and an exception for
 * bytes that do not decode. Each test sets up the fake's reply first and then goes through check,
 * which makes the channel and waits for the verdict.
 */
#include <gtest/gtest.h>

#include "app/features/windows/windows_preview/host_check.h"
#include "testing/fake_host.h"
#include "testing/run.h"

namespace vamu {
namespace {

using channel::Map;
using channel::Value;

bool check(testing::FakeHost& host) {
    channel::MethodChannel channel(host.appMessenger(), "com.vamunet/windows_preview");
    return testing::run(checkWindowsPreviewHost(channel));
}

TEST(HostCheck, OnlyTheExactCompatibleAnswerPasses) {
    const Map good{{"schemaVersion", std::int32_t{1}}, {"architecture", "x64"}, {"vpnAvailable", false}};
    auto with = [&](const char* key, Value v) {
        Map m = good;
        m[key] = std::move(v);
        return m;
    };
    auto without = [&](const char* key) {
        Map m = good;
        m.erase(key);
        return m;
    };
    // The failing maps differ from good in one entry. Types count as well as values: the text "1"
    // fails for the number 1, and the number 0 fails for false.
    const std::pair<Value, bool> cases[] = {
        {Value(good), true},
        {Value(with("schemaVersion", std::int32_t{2})), false},
        {Value(with("schemaVersion", "1")), false},
        {Value(with("architecture", "arm64")), false},
        {Value(with("architecture", "X64")), false},
        {Value(with("vpnAvailable", true)), false},
        {Value(with("vpnAvailable", std::int32_t{0})), false},
        {Value(without("vpnAvailable")), false},
        {Value(without("schemaVersion")), false},
        {Value(with("extra", "ignored")), true},
        {Value(), false},
        {Value("x64"), false},
    };
    for (const auto& [answer, expected] : cases) {
        // A new host per case keeps one answer from leaking into the next.
        testing::FakeHost host;
        host.answer("getHostInfo", channel::Success{answer});
        EXPECT_EQ(check(host), expected) << channel::describe(answer);
    }
}

TEST(HostCheck, AnErrorReplyOrAMissingHandlerMeansNoHost) {
    testing::FakeHost erring;
    erring.answer("getHostInfo", channel::ErrorReply{"x", "y"});
    EXPECT_FALSE(check(erring));

    testing::FakeHost silent;  // answers nothing: not implemented
    EXPECT_FALSE(check(silent));

    testing::FakeHost absent;
    absent.removeHandler();
    EXPECT_FALSE(check(absent));
}

TEST(HostCheck, AReplyThatCannotBeDecodedIsPassedOn) {
    testing::FakeHost host;
    // The length is spelled out because the first byte is zero; measured as C text, the array
    // would be empty.
    host.answerRaw("getHostInfo", QByteArray("\x00\x0d\x05", 3));
    EXPECT_THROW(check(host), FormatError);
}

}  // namespace
}  // namespace vamu
