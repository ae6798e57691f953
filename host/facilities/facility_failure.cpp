/*
 * Builds failure records through three factories, whose kind later decides how text() prints the
 * code.
 */
#include "host/facilities/facility_failure.h"

#include <cstdio>

namespace vamu::host {

FacilityFailure FacilityFailure::check(std::string step) {
    return {std::move(step), Code::none, 0};
}

FacilityFailure FacilityFailure::errnoOf(std::string step, int error) {
    return {std::move(step), Code::errnoValue, static_cast<std::uint32_t>(error)};
}

FacilityFailure FacilityFailure::statusOf(std::string step, std::uint32_t status) {
    return {std::move(step), Code::status, status};
}

std::string FacilityFailure::text() const {
    switch (kind) {
        case Code::errnoValue:
            return step + ": errno " + std::to_string(code);
        case Code::status: {
            // Ten characters and the terminator fit in 16 bytes; the padding keeps every status at
            // eight digits, so 5 prints as 0x00000005.
            char hex[16];
            std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(code));
            return step + ": status " + hex;
        }
        case Code::none:
            break;
    }
    // A failed check has no system code, so the step stands alone.
    return step;
}

}  // namespace vamu::host
