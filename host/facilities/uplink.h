#pragma once
// The uplink queries: which physical interface and source address reach the service outside
// the tunnel, and which interface reaches a given server. Both are IPv4-only, ignore the
// tunnel's own interface and change nothing in the system.

#include <optional>
#include <string>

#include "host/facilities/facility_failure.h"
#include "host/facilities/uplink_selection.h"

namespace vamu::host {

// The uplink descriptor towards `reference`, or an empty text when no route qualifies; nothing
// when the route table cannot be read, and `why` (when given) says which step failed and why.
std::optional<std::string> defaultUplink(const IPv4Bytes& reference,
                                         FacilityFailure* why = nullptr);

// The name of the interface that reaches `address` (dotted IPv4); nothing on any failure,
// including a malformed address and a route into the tunnel; `why` (when given) says which.
std::optional<std::string> uplinkForIPv4(const std::string& address,
                                         FacilityFailure* why = nullptr);

}  // namespace vamu::host
