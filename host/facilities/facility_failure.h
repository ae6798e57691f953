#pragma once
// Why a facility failed: the step that failed and the operating system's code for it, so the
// host's answer can say more than "false". The step names the call or check ("FwpmEngineOpen0",
// "nft_run_cmd_from_buffer", "RTM_GETROUTE dump recv"); the code is what the system gave for it.

#include <cstdint>
#include <string>

namespace vamu::host {

struct FacilityFailure {
    enum class Code { none, errnoValue, status };

    std::string step;
    Code kind = Code::none;
    std::uint32_t code = 0;

    // A check of ours that failed, with no system code.
    static FacilityFailure check(std::string step);
    // A POSIX call that failed with `error` (errno).
    static FacilityFailure errnoOf(std::string step, int error);
    // A Windows call that answered `status` (a Win32 error or a filtering-platform status).
    static FacilityFailure statusOf(std::string step, std::uint32_t status);

    // "step", "step: errno 13" or "step: status 0x80320009".
    std::string text() const;
};

}  // namespace vamu::host
