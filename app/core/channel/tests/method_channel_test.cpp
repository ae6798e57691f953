/*
 * Runs a MethodChannel against a fake host that gives prepared answers. The first tests call
 * invoke and check which value or exception comes out; the last one sends calls the other way and
 * checks when and in what order they arrive.
 */
#include <gtest/gtest.h>

#include "app/core/channel/method_channel.h"
#include "testing/fake_host.h"
#include "testing/run.h"

namespace vamu::channel {
namespace {

using async::Task;

TEST(MethodChannel, SuccessErrorAndNotImplementedReachTheCaller) {
    testing::FakeHost host;
    host.answer("binding", Success{Value(std::string(64, 'a'))});
    host.answer("uplinkForIPv4", ErrorReply{"no_uplink", "No network route to the selected server"});
    MethodChannel channel(host.appMessenger(), "com.vamunet/windows_preview");

    EXPECT_EQ(vamu::testing::run(channel.invoke("binding")), Value(std::string(64, 'a')));
    try {
        vamu::testing::run(channel.invoke("uplinkForIPv4", Value("192.0.2.1")));
        // Reached only if invoke did not throw, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "expected an error reply";
    } catch (const ChannelError& e) {
        EXPECT_EQ(e.code(), "no_uplink");
        EXPECT_STREQ(e.what(), "No network route to the selected server");
    }
    // Method names are case-sensitive: an answer was set for "binding", not for "Binding".
    EXPECT_THROW(vamu::testing::run(channel.invoke("Binding")), NotImplementedError);
    // The unanswered call is counted too. The assertion also guards the index used on the next
    // line.
    ASSERT_EQ(host.calls().size(), 3u);
    EXPECT_EQ(host.calls()[1].argument, Value("192.0.2.1"));
}

TEST(MethodChannel, NoHandlerOnTheOtherSideIsNotImplemented) {
    testing::FakeHost host;
    host.removeHandler();
    MethodChannel channel(host.appMessenger(), "com.vamunet/windows_preview");
    EXPECT_THROW(vamu::testing::run(channel.invoke("getHostInfo")), NotImplementedError);
}

TEST(MethodChannel, AnUndecodableReplyIsAFormatError) {
    testing::FakeHost host;
    // The length is given because the first byte is zero and would end a C string. It reads as a
    // success envelope followed by type 9, which the codec does not carry.
    host.answerRaw("getHostInfo", QByteArray("\x00\x09", 2));
    MethodChannel channel(host.appMessenger(), "com.vamunet/windows_preview");
    EXPECT_THROW(vamu::testing::run(channel.invoke("getHostInfo")), FormatError);
}

TEST(MethodChannel, CallsFromTheOtherSideReachTheHandlerAfterTheSenderReturns) {
    testing::FakeHost host;
    MethodChannel channel(host.appMessenger(), "com.vamunet/windows_preview");
    std::vector<std::string> received;
    channel.setCallHandler([&](const MethodCall& call) -> Reply {
        received.push_back(call.method);
        return Success{};
    });
    host.send("resume");
    host.send("quit");
    // This check must come before spinUntil, which lets the posted deliveries run.
    EXPECT_TRUE(received.empty()) << "delivery is posted, never inside send()";
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return received.size() == 2; }));
    // Calls arrive in the order they were sent.
    EXPECT_EQ(received, (std::vector<std::string>{"resume", "quit"}));
}

}  // namespace
}  // namespace vamu::channel
