/*
 * Fills the endpoint from the constants compiled into the build; the port and the limits keep the
 * defaults of their structs.
 */
#include "app/features/windows/windows_tunnel/service/service_endpoint.h"

#include "app/core/deployment.h"

namespace vamu::tunnel {

ServiceEndpoint deployedService() {
    ServiceEndpoint e;
    e.host = std::string(deployment::serviceHost);
    e.pinnedAddress = std::string(deployment::servicePinnedAddress);
    if constexpr (!deployment::production) {
        e.extraCaFile = std::string(deployment::extraCaFile);
    }
    return e;
}

}  // namespace vamu::tunnel
