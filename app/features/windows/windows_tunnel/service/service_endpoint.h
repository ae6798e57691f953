#pragma once
// Where the service is and how long a conversation with it may take. Production code uses
// `deployedService()`; tests point an endpoint at a local service and shorten the limits.

#include <chrono>
#include <string>

namespace vamu::tunnel {

struct RequestLimits {
    std::chrono::milliseconds connectByName{4000};  // opening by name before the pinned address
    std::chrono::milliseconds pinnedConnect{4000};  // TCP and TLS on the pinned address
    std::chrono::milliseconds service{10000};       // a whole service request
    std::chrono::milliseconds control{2000};        // a whole control-API request
    std::chrono::milliseconds pageConnect{8000};    // service pages: connecting
};

struct ServiceEndpoint {
    std::string host;  // TLS is always verified against this name
    int port = 443;
    std::string pinnedAddress;  // IPv4, dotted; tried when `host` cannot be reached
    std::string extraCaFile;    // one more trusted authority (never set in production builds)
    RequestLimits limits;
};

// The service this build was made for.
ServiceEndpoint deployedService();

}  // namespace vamu::tunnel
