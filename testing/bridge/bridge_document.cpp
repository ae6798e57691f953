/*
 * Accepts a bridge document only if each object in it has exactly the expected keys in the
 * expected order, then copies out the few values the relay needs. The entry point at the end
 * checks the outer frame and hands one inbound and one outbound to their own checkers, which share
 * a single settings object: the first fills in port and password, the second the interface. An
 * empty string from a checker means success, and any other string is the reason for refusal. Shape
 * tests come before lookups throughout, because indexing a const JSON object by an absent key is
 * undefined.
 */
#include "testing/bridge/bridge_document.h"

#include <arpa/inet.h>

#include <vector>

namespace vamu::stand_in {
namespace {

using Json = nlohmann::ordered_json;

// An object whose keys are exactly `keys`, in that order.
bool hasKeys(const Json& value, const std::vector<std::string>& keys) {
    // Equal sizes rule out missing and extra keys and also keep keys[i] in bounds below. The order
    // can be compared because ordered_json iterates in insertion order, which a sorted JSON object
    // would lose.
    if (!value.is_object() || value.size() != keys.size()) {
        return false;
    }
    std::size_t i = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++i) {
        if (it.key() != keys[i]) {
            return false;
        }
    }
    return true;
}

bool isText(const Json& value, bool allowEmpty = true) {
    return value.is_string() && (allowEmpty || !value.get<std::string>().empty());
}

// A port written as text or as 1080.0 is refused, since only integer JSON numbers pass; 0 and
// 65536 fall just outside the range.
bool isPort(const Json& value) {
    return value.is_number_integer() && value.get<long long>() >= 1 &&
           value.get<long long>() <= 65535;
}

// inet_pton returns 1 only for a complete IPv4 address, so host names and IPv6 addresses fail
// here.
bool isDottedIPv4(const Json& value) {
    in_addr address{};
    return value.is_string() && inet_pton(AF_INET, value.get<std::string>().c_str(), &address) == 1;
}

bool isOne(const Json& value) {
    return value.is_array() && value.size() == 1;
}

std::string checkInbound(const Json& in, BridgeSettings& settings) {
    if (!hasKeys(in, {"listen", "port", "protocol", "settings"}) || in["listen"] != "127.0.0.1" ||
        !isPort(in["port"]) || in["protocol"] != "socks") {
        return "the inbound must be socks on 127.0.0.1 with a port";
    }
    const Json& s = in["settings"];
    if (!hasKeys(s, {"auth", "accounts", "udp", "ip"}) || s["auth"] != "password" ||
        !isOne(s["accounts"]) || s["udp"] != true || s["ip"] != "127.0.0.1") {
        return "the inbound's settings are not password auth with one account";
    }
    const Json& account = s["accounts"][0];
    if (!hasKeys(account, {"user", "pass"}) || account["user"] != "vamu" ||
        !isText(account["pass"], false)) {
        return "the account must be vamu with a password";
    }
    // Nothing is written to settings until the whole inbound has passed.
    settings.port = in["port"].get<int>();
    settings.password = account["pass"].get<std::string>();
    return {};
}

std::string checkOutbound(const Json& out, BridgeSettings& settings) {
    if (!hasKeys(out, {"protocol", "settings", "streamSettings"}) || out["protocol"] != "vless" ||
        !hasKeys(out["settings"], {"vnext"}) || !isOne(out["settings"]["vnext"])) {
        return "the outbound must be vless with one server";
    }
    const Json& server = out["settings"]["vnext"][0];
    if (!hasKeys(server, {"address", "port", "users"}) || !isDottedIPv4(server["address"]) ||
        !isPort(server["port"]) || !isOne(server["users"])) {
        return "the server needs an IPv4 address, a port and one user";
    }
    const Json& user = server["users"][0];
    if (!hasKeys(user, {"id", "encryption", "flow"}) || !isText(user["id"], false) ||
        !isText(user["encryption"]) || !isText(user["flow"])) {
        return "the user needs an id, an encryption and a flow";
    }
    const Json& stream = out["streamSettings"];
    // The is_object test must come first, since value() throws on anything that is not an object.
    // A stream that is no object counts as not grpc here and is refused by hasKeys below.
    const bool grpc = stream.is_object() && stream.value("network", "") == "grpc";
    std::vector<std::string> keys{"sockopt", "network", "security", "realitySettings"};
    if (grpc) {
        // Position 2 puts the extra key after "network", so the grpc order is sockopt, network,
        // grpcSettings, security, realitySettings.
        keys.insert(keys.begin() + 2, "grpcSettings");
    }
    if (!hasKeys(stream, keys) || !hasKeys(stream["sockopt"], {"interface"}) ||
        !isText(stream["sockopt"]["interface"], false) || (!grpc && stream["network"] != "tcp") ||
        stream["security"] != "reality" ||
        (grpc && (!hasKeys(stream["grpcSettings"], {"serviceName"}) ||
                  !isText(stream["grpcSettings"]["serviceName"])))) {
        return "the stream must be tcp or grpc with reality, bound to an interface";
    }
    const Json& reality = stream["realitySettings"];
    // serverName and publicKey may be null, but their keys must still be present. The other three
    // must be text, though empty text is enough.
    if (!hasKeys(reality, {"serverName", "fingerprint", "publicKey", "shortId", "spiderX"}) ||
        !(reality["serverName"].is_null() || isText(reality["serverName"])) ||
        !isText(reality["fingerprint"]) ||
        !(reality["publicKey"].is_null() || isText(reality["publicKey"])) ||
        !isText(reality["shortId"]) || !isText(reality["spiderX"])) {
        return "the reality settings are incomplete";
    }
    settings.interface = stream["sockopt"]["interface"].get<std::string>();
    return {};
}

}  // namespace

std::optional<BridgeSettings> checkBridgeDocument(const Json& document, std::string& reason) {
    // A value left over from a failed parse is not an object either, so malformed JSON is refused
    // here with this same reason.
    if (!hasKeys(document, {"log", "inbounds", "outbounds"}) ||
        !hasKeys(document["log"], {"loglevel"}) || !isOne(document["inbounds"]) ||
        !isOne(document["outbounds"])) {
        reason = "the document needs log, one inbound and one outbound";
        return std::nullopt;
    }
    BridgeSettings settings;
    reason = checkInbound(document["inbounds"][0], settings);
    // The outbound is looked at only after the inbound passes, so the reason names the first
    // failure. Settings that were half filled before a refusal are dropped with the local object.
    if (reason.empty()) {
        reason = checkOutbound(document["outbounds"][0], settings);
    }
    if (!reason.empty()) {
        return std::nullopt;
    }
    return settings;
}

}  // namespace vamu::stand_in
