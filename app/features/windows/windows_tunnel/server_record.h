#pragma once
// A server record: one element of the catalogue's "servers" list, kept exactly as received.
// Records are shared, never copied, so "the same record" means the same object: a record of an
// older catalogue is a different one even when its id is the same.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vamu::tunnel {

using ServerRecord = std::shared_ptr<const nlohmann::ordered_json>;
using ServerList = std::vector<ServerRecord>;
using LatencyMap = std::unordered_map<std::string, int>;

// The record's member as text, or none when it is absent or not a string.
std::optional<std::string> textOf(const nlohmann::ordered_json& record, const char* key);

}  // namespace vamu::tunnel
