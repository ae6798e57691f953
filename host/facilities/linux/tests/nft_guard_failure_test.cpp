// What a raise that cannot happen says about why, before it touches the system (no root needed).

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/facilities/linux/nft_guard_linux.h"

namespace vamu::host {
namespace {

// Each case gets past the check that stopped the one before it: no programs, then programs without
// a group, then a group but no helpers on disk.
TEST(NftGuardFailure, ARefusedRaiseNamesTheCheckThatFailed) {
    struct Case {
        NftGuardSettings settings;
        const char* step;
    };
    NftGuardSettings noGroup;
    noGroup.programs = guardPrograms("/nowhere/Vamunet-Windows-Preview", '/', "", "");
    NftGuardSettings missingHelper = noGroup;
    // A group other than the process's own; the file check is what fails, since /nowhere holds no
    // helper.
    missingHelper.helperGroup = ::getgid() + 4711;
    const Case cases[] = {
        {NftGuardSettings{}, "helper paths"},
        {noGroup, "helper group"},
        {missingHelper, "helper not installed with the group: /nowhere/vamu-core"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const std::unique_ptr<KillSwitchGuard> guard = makeNftGuard(c.settings);
        EXPECT_FALSE(guard->raise());
        ASSERT_TRUE(guard->failure());
        EXPECT_EQ(guard->failure()->text(), c.step);
        // Releasing without a raise succeeds and also clears the recorded failure.
        EXPECT_TRUE(guard->release()) << "nothing was raised";
        EXPECT_FALSE(guard->failure());
    }
}

}  // namespace
}  // namespace vamu::host
