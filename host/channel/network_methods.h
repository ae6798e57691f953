#pragma once
// The network methods of the host: "startGuard", "releaseGuard", "defaultUplink" and
// "uplinkForIPv4".

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/channel/host_channel.h"
#include "host/facilities/guard.h"
#include "host/facilities/uplink_selection.h"

namespace vamu::host {

// What the methods need from the system. The host wires the real facilities; tests hand in
// their own.
struct NetworkFacilities {
    std::shared_ptr<KillSwitchGuard> guard;
    // The uplink descriptor or an empty text; nothing when the route table cannot be read, and
    // then `why` says which step failed.
    std::function<std::optional<std::string>(FacilityFailure* why)> defaultUplink;
    // The interface that reaches a dotted IPv4 address; nothing when there is none, and then
    // `why` says why not.
    std::function<std::optional<std::string>(const std::string& address, FacilityFailure* why)>
        uplinkForIPv4;
};

// The destination whose route gives the uplink: the service's pinned address, the same
// deployment setting the app library uses. Nothing when the build holds no valid address.
std::optional<IPv4Bytes> referenceDestination();

// This platform's guard and uplink queries, aimed at the service's pinned address.
NetworkFacilities platformNetworkFacilities();

// The error replies keep their codes; their messages add the failed step and the system's code
// when the facility gave them. A guard that answers false says why on standard error (the host
// keeps no log file); its reply stays the bare answer.
void addNetworkMethods(HostChannel& channel, NetworkFacilities facilities);

}  // namespace vamu::host
