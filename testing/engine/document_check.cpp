/*
 * Checks selected parts of an engine document and extracts the control API's port and secret.
 * Unlike an exact comparison, it ignores keys it does not look for, so a document may carry more.
 * The checks run in a fixed order, control API, then tun inbound, then routing, and the first
 * failure supplies the reason. Lookups go through pointers that are null when something is absent,
 * which lets a missing branch fail quietly instead of throwing.
 */
#include "testing/engine/document_check.h"

namespace vamu::stand_in {
namespace {

using nlohmann::json;

// The pointer leads into the caller's document and is valid only while that document lives
// unchanged. A value that is not an object gives null, just like an absent key.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Takes null as well, so a lookup result can be passed in directly. Without an expected value any
// string passes, even an empty one.
bool isText(const json* value, const char* expected = nullptr) {
    return value && value->is_string() && (!expected || *value == expected);
}

std::optional<ControlSettings> controlSettings(const json& document, std::string& reason) {
    const json* api = member(document, "experimental");
    api = api ? member(*api, "clash_api") : nullptr;
    const json* controller = api ? member(*api, "external_controller") : nullptr;
    const json* secret = api ? member(*api, "secret") : nullptr;
    if (!isText(controller) || !isText(secret) || secret->get<std::string>().empty()) {
        reason = "experimental.clash_api needs external_controller and a secret";
        return std::nullopt;
    }
    const std::string address = controller->get<std::string>();
    const std::string prefix = "127.0.0.1:";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "localhost:9090" is refused although it may mean the same address.
    if (address.rfind(prefix, 0) != 0) {
        reason = "the control API must listen on 127.0.0.1";
        return std::nullopt;
    }
    const std::string digits = address.substr(prefix.size());
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        reason = "bad control port";
        return std::nullopt;
    }
    const int port = std::stoi(digits);
    if (port < 1 || port > 65535) {
        reason = "bad control port";
        return std::nullopt;
    }
    return ControlSettings{port, secret->get<std::string>()};
}

bool hasTun(const json& document) {
    const json* inbounds = member(document, "inbounds");
    // Exactly one inbound is required, so a second one is refused even when the first is right.
    if (!inbounds || !inbounds->is_array() || inbounds->size() != 1) {
        return false;
    }
    const json& tun = (*inbounds)[0];
    return isText(member(tun, "type"), "tun") && isText(member(tun, "interface_name"), "Vamunet");
}

bool routesThroughRemote(const json& document) {
    const json* outbounds = member(document, "outbounds");
    if (!outbounds || !outbounds->is_array() || outbounds->size() != 1 ||
        !isText(member((*outbounds)[0], "tag"), "remote") ||
        !isText(member((*outbounds)[0], "type"))) {
        return false;
    }
    const json* route = member(document, "route");
    const json* dns = member(document, "dns");
    const json* servers = dns ? member(*dns, "servers") : nullptr;
    if (!route || !isText(member(*route, "final"), "remote") || !servers || !servers->is_array()) {
        return false;
    }
    // One server that detours through the outbound is enough; the others are not restricted. An
    // empty list fails.
    for (const json& server : *servers) {
        if (isText(member(server, "detour"), "remote")) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<ControlSettings> checkDocument(const json& document, std::string& reason) {
    if (!document.is_object()) {
        reason = "the document is not a JSON object";
        return std::nullopt;
    }
    // The settings are held back until the remaining checks pass, so a caller never gets a port
    // from a refused document. On success the reason is left as it was.
    auto settings = controlSettings(document, reason);
    if (!settings) {
        return std::nullopt;
    }
    if (!hasTun(document)) {
        reason = "one tun inbound named Vamunet is needed";
        return std::nullopt;
    }
    if (!routesThroughRemote(document)) {
        reason = "one outbound tagged remote must carry the route and DNS";
        return std::nullopt;
    }
    return settings;
}

}  // namespace vamu::stand_in
