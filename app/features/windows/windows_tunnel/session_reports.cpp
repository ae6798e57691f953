/*
 * Builds the JSON bodies of two reports from plain arguments and keeps no state between calls.
 * Both functions assign their keys one at a time to an ordered_json, which keeps insertion order,
 * so moving an assignment also moves its key in the serialized text.
 */
#include "app/features/windows/windows_tunnel/session_reports.h"

#include <algorithm>

namespace vamu {

nlohmann::ordered_json usagePayload(const std::string& hwid, const std::string& sessionId,
                                    std::int64_t downloaded, std::int64_t uploaded,
                                    std::int64_t seconds, bool finished) {
    nlohmann::ordered_json body;
    body["hwid"] = hwid;
    body["sessionId"] = sessionId;
    body["downloadedBytes"] = downloaded;
    body["uploadedBytes"] = uploaded;
    body["durationSeconds"] = seconds;
    body["finished"] = finished;
    return body;
}

nlohmann::ordered_json healthPayload(const std::string& hwid, const std::string& serverId,
                                     const std::string& sessionId, bool success,
                                     std::optional<std::int64_t> latencyMs) {
    nlohmann::ordered_json body;
    body["hwid"] = hwid;
    body["serverId"] = serverId;
    body["sessionId"] = sessionId;
    body["success"] = success;
    if (latencyMs) {
        // A latency of 0 is sent as 1 and one of 75000 as 60000; without a value the key is
        // absent, not null.
        body["latencyMs"] = std::clamp<std::int64_t>(*latencyMs, 1, 60000);
    }
    body["networkType"] = "OTHER";
    body["appVersion"] = "windows-9.20";
    return body;
}

}  // namespace vamu
