#include <windows.h>
// windows.h first: the filtering headers rely on its types.
#include <fwpmu.h>
#include <gtest/gtest.h>

#include <iostream>

#include "host/facilities/guard.h"
#include "host/facilities/windows/tests/wine_support.h"

namespace vamu::host {
namespace {

using namespace wintest;

// What opening a dynamic session of the filtering engine answers here.
DWORD openEngine() {
    FWPM_SESSION0 session{};
    session.flags = 0x00000001;  // dynamic
    HANDLE engine = nullptr;
    const DWORD status = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &engine);
    if (status == ERROR_SUCCESS) {
        FwpmEngineClose0(engine);
    }
    return status;
}

bool notImplemented(DWORD status) {
    return status == RPC_S_CANNOT_SUPPORT || status == ERROR_CALL_NOT_IMPLEMENTED ||
           status == ERROR_NOT_SUPPORTED;
}

TEST(Guard, RaiseAndReleaseOrCleanUpWhereTheEngineIsMissing) {
    const DWORD status = openEngine();
    auto guard = makeKillSwitchGuard();
    if (notImplemented(status)) {
        // Wine's filtering engine: the translator cannot add a filter, so what runs is the
        // failure path, which must hold nothing and leave the guard able to try again.
        std::cout << "[ wine gap ] FwpmEngineOpen0 answers " << status
                  << " (not implemented): the filters are not added, only the clean-up runs\n";
        EXPECT_FALSE(guard->raise());
        ASSERT_TRUE(guard->failure()) << "a refused raise says why";
        EXPECT_EQ(guard->failure()->text(),
                  FacilityFailure::statusOf("FwpmEngineOpen0", status).text());
        EXPECT_TRUE(guard->release());
        EXPECT_FALSE(guard->raise());
        EXPECT_TRUE(guard->release());
        return;
    }
    ASSERT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
    // The permitted helpers must exist beside the program for their application ids.
    const std::wstring self = ownPath();
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
    for (const wchar_t* helper : {L"vamu-core.exe", L"vamu-xray.exe", L"vamu-awg.exe"}) {
        CopyFileW(self.c_str(), (folder + helper).c_str(), TRUE);
    }
    EXPECT_TRUE(guard->raise());
    EXPECT_TRUE(guard->raise());
    EXPECT_TRUE(guard->release());
    EXPECT_TRUE(guard->release());
}

}  // namespace
}  // namespace vamu::host
