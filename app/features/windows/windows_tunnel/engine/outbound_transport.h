#pragma once
// The transport blocks of a remote outbound, which the VMess and VLESS builders write alike from
// their own profile fields and defaults.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vamu::tunnel {

// A WebSocket to `path`, with a Host header when `host` is given.
nlohmann::ordered_json wsTransport(const std::string& path, const std::optional<std::string>& host);
nlohmann::ordered_json grpcTransport(const std::string& serviceName);

}  // namespace vamu::tunnel
