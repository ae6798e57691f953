#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/facilities/containment.h"
#include "host/facilities/windows/tests/wine_support.h"

namespace vamu::host {
namespace {

using namespace wintest;

const Role sleeperRole("sleeper", [](int, char**) {
    Sleep(2 * kProcessWaitMs);
    return 0;
});

// Joins the host's job, starts a sleeper, writes its process id to the file named by the
// first argument and ends.
const Role containedRole("contained", [](int argc, char** argv) {
    if (argc < 1 || !containChildren()) {
        return 3;
    }
    // Left to run: ending it is the job's work, not this process's.
    const Child& sleeper = *new Child("sleeper");
    if (!sleeper.started()) {
        return 4;
    }
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    if (!inJob) {
        return 5;
    }
    return writeFile(widen(argv[0]), std::to_string(sleeper.id())) ? 0 : 6;
});

TEST(Containment, ChildOfTheHostEndsWhenTheHostEnds) {
    const std::wstring pidFile = scratchFolder() + L"\\sleeper.pid";
    Child host("contained", "\"" + narrow(pidFile) + "\"");
    ASSERT_TRUE(host.started());
    ASSERT_EQ(host.wait(), 0u) << host.output();
    const std::string pid = readFile(pidFile);
    ASSERT_FALSE(pid.empty());
    // The sleeper would sleep for twice the bound; closing the job ends it at once.
    EXPECT_TRUE(endsWithin(static_cast<DWORD>(std::stoul(pid)), kProcessWaitMs / 2));
}

}  // namespace
}  // namespace vamu::host
