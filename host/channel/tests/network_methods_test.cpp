/*
 * Drives the network methods of a host through a scripted guard and two scripted uplink lookups,
 * so no firewall or route table is touched. The fixture registers the methods once per test; a
 * test then changes the fixture's members and calls a method by name, and the callbacks see the
 * new values. Successful replies are compared as values, failures by error code and by the message
 * left in lastMessage_. The guard's counters and the asked_ list show which calls got through to
 * the facilities.
 */
#include "host/channel/network_methods.h"

#include <gtest/gtest.h>

#include "host/channel/tests/channel_fixture.h"

namespace vamu::host {
namespace {

using channel::Value;

// A guard that does what the test says and counts what it was asked.
class ScriptedGuard final : public KillSwitchGuard {
public:
    // The answer is the resulting state, not the success of this attempt: with raiseWorks false, a
    // guard that is already up still answers true.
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
    std::optional<FacilityFailure> failure() const override {
        return up ? std::nullopt : std::optional(FacilityFailure::errnoOf("scripted", 1));
    }

    bool up = false;
    bool raiseWorks = true;
    bool releaseWorks = true;
    int raises = 0;
    int releases = 0;
};

class NetworkMethodsTest : public testing::HostChannelTest {
protected:
    // The lambdas capture this and read the members at call time, which is why a test can change
    // uplink_, alias_ or cause_ after registration. guard_ is already set here, because member
    // initializers run before the constructor body.
    NetworkMethodsTest() {
        addNetworkMethods(host_, NetworkFacilities{
                                     .guard = guard_,
                                     .defaultUplink =
                                         [this](FacilityFailure* why) {
                                             // A reason is written only when the lookup fails, the
                                             // caller passed a place for it and the test scripted
                                             // one; otherwise the caller's value stays untouched.
                                             if (!uplink_ && why && cause_) {
                                                 *why = *cause_;
                                             }
                                             return uplink_;
                                         },
                                     .uplinkForIPv4 =
                                         [this](const std::string& address, FacilityFailure* why) {
                                             // Recorded before the answer is chosen, so failed
                                             // lookups are listed too.
                                             asked_.push_back(address);
                                             if (!alias_ && why && cause_) {
                                                 *why = *cause_;
                                             }
                                             return alias_;
                                         },
                                 });
    }

    std::shared_ptr<ScriptedGuard> guard_ = std::make_shared<ScriptedGuard>();
    std::optional<std::string> uplink_ = std::string("12/16885952/192.168.1.23");
    std::optional<std::string> alias_ = std::string("Ethernet");
    std::vector<std::string> asked_;
    std::optional<FacilityFailure> cause_;
};

// The order matters, since the guard keeps its state between calls. Releasing a guard that was
// never up answers true, and the failed release leaves it up until the next one succeeds. Only
// then can the failing raise answer false. Repeated starts still reach the guard, hence three
// raises.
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

// An empty text is a valid answer and comes back as a value; only a missing optional becomes an
// error.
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
    // The text reaches the lookup unparsed, as asked_ confirms below; the error comes from the
    // empty alias_, not from the malformed address.
    EXPECT_EQ(errorOf("uplinkForIPv4", Value("not an address")), "no_uplink");
    EXPECT_EQ(asked_, (std::vector<std::string>{"203.0.113.4", "not an address"}));
}

// The codes stay as they are; the messages add the facility's step and the system's code when
// it gave them.
TEST_F(NetworkMethodsTest, ErrorMessagesCarryTheFailedStepAndTheSystemsCode) {
    // With cause_ still unset, the messages must carry no parenthesised suffix.
    uplink_.reset();
    alias_.reset();
    EXPECT_EQ(errorOf("defaultUplink"), "route_table");
    EXPECT_EQ(lastMessage_, "Route table unavailable");
    EXPECT_EQ(errorOf("uplinkForIPv4", Value("203.0.113.4")), "no_uplink");
    EXPECT_EQ(lastMessage_, "No network route to the selected server");

    cause_ = FacilityFailure::errnoOf("RTM_GETROUTE dump recv", 13);
    EXPECT_EQ(errorOf("defaultUplink"), "route_table");
    EXPECT_EQ(lastMessage_, "Route table unavailable (RTM_GETROUTE dump recv: errno 13)");
    // Status codes are shown as eight hexadecimal digits: 1231 is 0x4CF, padded to 0x000004CF.
    cause_ = FacilityFailure::statusOf("GetBestInterface", 1231);
    EXPECT_EQ(errorOf("uplinkForIPv4", Value("203.0.113.4")), "no_uplink");
    EXPECT_EQ(lastMessage_,
              "No network route to the selected server (GetBestInterface: status 0x000004CF)");
}

TEST_F(NetworkMethodsTest, UplinkForIPv4WithoutATextIsABadArgument) {
    for (Value wrong : {Value(), Value(true), Value(std::int32_t{7}), Value(channel::Map{})}) {
        EXPECT_EQ(errorOf("uplinkForIPv4", wrong), "bad_argument");
    }
    // The argument's type is checked before the lookup, so none of the four calls reached it.
    EXPECT_TRUE(asked_.empty());
}

TEST(ReferenceDestination, TheBuiltInPinnedAddressIsADottedIPv4) {
    EXPECT_TRUE(referenceDestination());
}

}  // namespace
}  // namespace vamu::host
