/*
 * Fixes the wording of failure texts: the step alone, or followed by a decimal errno or a
 * hexadecimal status.
 */
#include "host/facilities/facility_failure.h"

#include <gtest/gtest.h>

namespace vamu::host {
namespace {

TEST(FacilityFailure, TextNamesTheStepAndTheSystemsCodeInItsUsualForm) {
    EXPECT_EQ(FacilityFailure::check("helper group").text(), "helper group");
    EXPECT_EQ(FacilityFailure::errnoOf("nft_run_cmd_from_buffer", 1).text(),
              "nft_run_cmd_from_buffer: errno 1");
    // 1764 is 0x6E4, padded with zeros to eight digits.
    EXPECT_EQ(FacilityFailure::statusOf("FwpmEngineOpen0", 1764).text(),
              "FwpmEngineOpen0: status 0x000006E4");
    EXPECT_EQ(FacilityFailure::statusOf("FwpmTransactionCommit0", 0x80320009u).text(),
              "FwpmTransactionCommit0: status 0x80320009");
}

}  // namespace
}  // namespace vamu::host
