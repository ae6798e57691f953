#pragma once
// A host channel reached the way the app library reaches it: through the messenger and the
// codec. Fixtures add the methods under test in their constructors.

#include <gtest/gtest.h>

#include <string>

#include "app/core/channel/method_channel.h"
#include "host/channel/host_channel.h"
#include "testing/run.h"

namespace vamu::host::testing {

class HostChannelTest : public ::testing::Test {
protected:
    HostChannelTest() : host_(pair_.host(), state_), app_(pair_.app(), kChannelName) {}

    channel::Value call(const std::string& method, channel::Value argument = {}) {
        return vamu::testing::run(app_.invoke(method, std::move(argument)));
    }

    // The code of the error reply, or "" when the call succeeded; the message is kept.
    std::string errorOf(const std::string& method, channel::Value argument = {}) {
        try {
            call(method, std::move(argument));
        } catch (const channel::ChannelError& e) {
            lastMessage_ = e.what();
            EXPECT_FALSE(lastMessage_.empty()) << "an error reply carries a message";
            return e.code();
        }
        return "";
    }

    channel::LocalMessengerPair pair_;
    HostState state_;
    HostChannel host_;
    channel::MethodChannel app_;
    std::string lastMessage_;
};

}  // namespace vamu::host::testing
