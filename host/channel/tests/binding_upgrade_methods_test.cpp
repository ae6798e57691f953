/*
 * Calls "binding" and "upgrade" through the messenger pair and checks both the replies and what
 * reached the facilities. The fixture registers callables that read its members, so a test steers
 * the host by changing those members between calls. The stored id is tested on Linux only, against
 * a real file in a temporary folder.
 */
#include "host/channel/binding_upgrade_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "host/channel/tests/channel_fixture.h"

#if defined(__linux__)
#include "host/facilities/linux/binding_linux.h"
#include "testing/temporary_folder.h"
#endif

namespace vamu::host {
namespace {

namespace fs = std::filesystem;
using channel::Value;

class BindingUpgradeMethodsTest : public testing::HostChannelTest {
protected:
    BindingUpgradeMethodsTest() {
        addBindingUpgradeMethods(host_, BindingUpgradeFacilities{
                                            .deviceBindingId = [this] { return binding_(); },
                                            .launchInstaller =
                                                [this](const std::string& version) {
                                                    // Recorded before the answer is given, so starts
                                                    // answered with false are listed too.
                                                    versions_.push_back(version);
                                                    return launched_;
                                                },
                                        });
    }

    // Empty until a test sets it; calling "binding" before that would call an empty std::function,
    // which throws.
    std::function<std::optional<std::string>()> binding_;
    std::vector<std::string> versions_;
    bool launched_ = true;
};

#if defined(__linux__)
TEST_F(BindingUpgradeMethodsTest, BindingAnswersTheStoredIdOrTheStorageError) {
    const vamu::testing::TemporaryFolder temporary("vamu-binding-call");
    const fs::path folder = temporary.path();
    ASSERT_FALSE(folder.empty());
    binding_ = [&] { return deviceBindingIdIn(folder.string()); };

    const Value first = call("binding");
    ASSERT_TRUE(first.isText());
    EXPECT_EQ(first.asText()->size(), 64u);
    // An equal second answer shows that the id was kept and not made anew.
    EXPECT_EQ(call("binding"), first);

    // Replaces the stored content with 16 bytes that the facility must refuse.
    std::ofstream(folder / kBindingFileName, std::ios::trunc) << std::string(16, '\x01');
    // Asked twice because a first failure that quietly wrote a fresh id would let the second call
    // succeed.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errorOf("binding"), "storage");
        EXPECT_EQ(lastMessage_, "Windows credential storage unavailable");
    }
}
#endif

TEST_F(BindingUpgradeMethodsTest, UpgradeHandsOverTheVersionAndAnswersWhetherItStarted) {
    EXPECT_EQ(call("upgrade", "0.1.21"), Value(true));
    launched_ = false;
    EXPECT_EQ(call("upgrade", "0.1-2"), Value(false));
    EXPECT_EQ(versions_, (std::vector<std::string>{"0.1.21", "0.1-2"}));
}

TEST_F(BindingUpgradeMethodsTest, UpgradeWithoutATextStartsNothing) {
    // Null, a bool and an integer: the number 21 is not turned into the text "21".
    for (const Value& argument : {Value(), Value(true), Value(std::int32_t{21})}) {
        EXPECT_EQ(errorOf("upgrade", argument), "bad_argument");
    }
    EXPECT_TRUE(versions_.empty());
}

}  // namespace
}  // namespace vamu::host
