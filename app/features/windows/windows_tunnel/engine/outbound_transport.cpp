/*
 * Builds the small JSON objects that describe an outbound's transport, keeping the keys in the
 * order they are written.
 */
#include "app/features/windows/windows_tunnel/engine/outbound_transport.h"

namespace vamu::tunnel {

nlohmann::ordered_json wsTransport(const std::string& path,
                                   const std::optional<std::string>& host) {
    nlohmann::ordered_json transport = nlohmann::ordered_json::object();
    transport["type"] = "ws";
    transport["path"] = path;
    if (host) {
        // The inner pair of strings makes this an object, not an array. A host that is set but
        // empty still writes the header.
        transport["headers"] = {{"Host", *host}};
    }
    return transport;
}

nlohmann::ordered_json grpcTransport(const std::string& serviceName) {
    nlohmann::ordered_json transport = nlohmann::ordered_json::object();
    transport["type"] = "grpc";
    transport["service_name"] = serviceName;
    return transport;
}

}  // namespace vamu::tunnel
