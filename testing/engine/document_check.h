#pragma once
// What the stand-in engine insists on finding in its document: the parts the client relies on
// the real engine to honour.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vamu::stand_in {

struct ControlSettings {
    int port = 0;
    std::string secret;
};

// The control API's port and secret, or std::nullopt with `reason` set.
std::optional<ControlSettings> checkDocument(const nlohmann::json& document, std::string& reason);

}  // namespace vamu::stand_in
