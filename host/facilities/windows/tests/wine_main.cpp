// The entry of the Win32 facility tests (see wine_support.h).

#include <gtest/gtest.h>

#include "host/facilities/windows/tests/wine_support.h"

int main(int argc, char** argv) {
    vamu::host::wintest::reportWineStubs();
    if (const auto code = vamu::host::wintest::runRole(argc, argv)) {
        return *code;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
