#include "host/channel/network_methods.h"

#include <gtest/gtest.h>

#include "host/channel/tests/channel_fixture.h"

namespace vamu::host {
namespace {

using channel::Value;

// A guard that does what the test says and counts what it was asked.
class ScriptedGuard final : public KillSwitchGuard {
public:
    bool raise() override {
        ++raises;
        if (raiseWorks) {
            up = true;
        }
        return up;
    }
    bool release() override {
        ++releases;
        if (releaseWorks) {
            up = false;
        }
        return !up;
    }

    bool up = false;
    bool raiseWorks = true;
    bool releaseWorks = true;
    int raises = 0;
    int releases = 0;
};

class NetworkMethodsTest : public testing::HostChannelTest {
protected:
    NetworkMethodsTest() {
        addNetworkMethods(host_, NetworkFacilities{
                                     .guard = guard_,
                                     .defaultUplink = [this] { return uplink_; },
                                     .uplinkForIPv4 =
                                         [this](const std::string& address) {
                                             asked_.push_back(address);
                                             return alias_;
                                         },
                                 });
    }

    std::shared_ptr<ScriptedGuard> guard_ = std::make_shared<ScriptedGuard>();
    std::optional<std::string> uplink_ = std::string("12/16885952/192.168.1.23");
    std::optional<std::string> alias_ = std::string("Ethernet");
    std::vector<std::string> asked_;
};

TEST_F(NetworkMethodsTest, GuardRepliesWhetherItIsUpOrDown) {
    EXPECT_EQ(call("releaseGuard"), Value(true));
    EXPECT_EQ(call("startGuard", Value("ignored")), Value(true));
    EXPECT_EQ(call("startGuard"), Value(true));
    guard_->releaseWorks = false;
    EXPECT_EQ(call("releaseGuard"), Value(false));
    guard_->releaseWorks = true;
    EXPECT_EQ(call("releaseGuard"), Value(true));
    guard_->raiseWorks = false;
    EXPECT_EQ(call("startGuard"), Value(false));
    EXPECT_EQ(guard_->raises, 3);
    EXPECT_EQ(guard_->releases, 3);
}

TEST_F(NetworkMethodsTest, DefaultUplinkTextEmptyOrRouteTableError) {
    EXPECT_EQ(call("defaultUplink"), Value("12/16885952/192.168.1.23"));
    uplink_ = std::string();
    EXPECT_EQ(call("defaultUplink"), Value(""));
    uplink_.reset();
    EXPECT_EQ(errorOf("defaultUplink"), "route_table");
}

TEST_F(NetworkMethodsTest, UplinkForIPv4AnswersTheAliasOrNoUplink) {
    EXPECT_EQ(call("uplinkForIPv4", Value("203.0.113.4")), Value("Ethernet"));
    alias_.reset();
    EXPECT_EQ(errorOf("uplinkForIPv4", Value("not an address")), "no_uplink");
    EXPECT_EQ(asked_, (std::vector<std::string>{"203.0.113.4", "not an address"}));
}

TEST_F(NetworkMethodsTest, UplinkForIPv4WithoutATextIsABadArgument) {
    for (Value wrong : {Value(), Value(true), Value(std::int32_t{7}), Value(channel::Map{})}) {
        EXPECT_EQ(errorOf("uplinkForIPv4", wrong), "bad_argument");
    }
    EXPECT_TRUE(asked_.empty());
}

TEST(ReferenceDestination, TheBuiltInPinnedAddressIsADottedIPv4) {
    EXPECT_TRUE(referenceDestination());
}

}  // namespace
}  // namespace vamu::host
