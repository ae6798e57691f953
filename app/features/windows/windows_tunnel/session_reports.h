#pragma once
// The bodies of the usage and route-health reports, keys in the service's order.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vamu {

nlohmann::ordered_json usagePayload(const std::string& hwid, const std::string& sessionId,
                                    std::int64_t downloaded, std::int64_t uploaded,
                                    std::int64_t seconds, bool finished);

// "latencyMs" only when a latency is given, clamped to 1..60000.
nlohmann::ordered_json healthPayload(const std::string& hwid, const std::string& serverId,
                                     const std::string& sessionId, bool success,
                                     std::optional<std::int64_t> latencyMs);

}  // namespace vamu
