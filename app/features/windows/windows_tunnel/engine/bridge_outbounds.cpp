#include "app/features/windows/windows_tunnel/engine/bridge_outbounds.h"

namespace vamu::tunnel {

using nlohmann::ordered_json;

// The two bridges were written against different engine releases and each document keeps the
// key order its bridge was proven with.

ordered_json realityBridgeOutbound(int port, const std::string& password) {
    ordered_json outbound = ordered_json::object();
    outbound["type"] = "socks";
    outbound["tag"] = "remote";
    outbound["server"] = "127.0.0.1";
    outbound["server_port"] = port;
    outbound["version"] = "5";
    outbound["username"] = "vamu";
    outbound["password"] = password;
    return outbound;
}

ordered_json awgBridgeOutbound(int port, const std::string& password) {
    ordered_json outbound = ordered_json::object();
    outbound["type"] = "socks";
    outbound["version"] = "5";
    outbound["udp_over_tcp"] = true;
    outbound["tag"] = "remote";
    outbound["server"] = "127.0.0.1";
    outbound["server_port"] = port;
    outbound["username"] = "vamu";
    outbound["password"] = password;
    return outbound;
}

}  // namespace vamu::tunnel
