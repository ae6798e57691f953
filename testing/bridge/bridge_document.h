#pragma once
// The shape of the document the client gives the Reality bridge, checked key by key and in
// order, so a test sees a document that the real bridge might read differently refused.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vamu::stand_in {

struct BridgeSettings {
    int port = 0;           // the SOCKS5 inbound on 127.0.0.1
    std::string password;   // of the one account "vamu"
    std::string interface;  // every connection leaves bound to it
};

// The settings when `document` has the expected shape; otherwise none and why in `reason`.
std::optional<BridgeSettings> checkBridgeDocument(const nlohmann::ordered_json& document,
                                                  std::string& reason);

}  // namespace vamu::stand_in
