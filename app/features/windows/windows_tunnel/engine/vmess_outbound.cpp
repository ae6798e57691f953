// The VMess share link: "vmess://" followed by base64 of a JSON object, as v2rayN writes it.

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_tunnel/engine/outbound_transport.h"
#include "app/features/windows/windows_tunnel/engine/profile_text.h"
#include "app/features/windows/windows_tunnel/engine/remote_outbound.h"

namespace vamu::tunnel {
namespace {

using nlohmann::ordered_json;

// Ports and alter ids appear both as numbers and as strings; anything that does not read as a
// decimal integer counts as absent.
long long integerOf(const ordered_json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return 0;
    }
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    long long value = 0;
    return parseDecimal(text, value) ? value : 0;
}

// A key that may be absent (or null) but, when given, must be text.
std::string textOf(const ordered_json& object, const char* key, std::string fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw FormatError();
    }
    return it->get<std::string>();
}

// The first of the keys that holds non-empty text.
std::string firstText(const ordered_json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string() && !it->get<std::string>().empty()) {
            return it->get<std::string>();
        }
    }
    return {};
}

ordered_json payloadOf(std::string_view profile) {
    std::string_view encoded = profile.substr(std::string_view("vmess://").size());
    encoded = encoded.substr(0, encoded.find('#'));
    const std::string text = requireUtf8(lenientBase64(encoded));
    // The link comes from the service like any answer, so its JSON gets the same nesting bound:
    // the port is written out again below, and that recursion must stay shallow.
    ordered_json payload;
    try {
        payload = json::readJson(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const FormatError&) {
        throw FormatError();
    }
    if (!payload.is_object()) {
        throw FormatError();
    }
    return payload;
}

}  // namespace

ordered_json vmessOutbound(std::string_view profile) {
    const ordered_json payload = payloadOf(profile);
    const long long port = integerOf(payload, "port");
    const auto add = payload.find("add");
    if (add == payload.end() || !add->is_string()) {
        throw FormatError();
    }
    const std::string server = add->get<std::string>();
    const std::string net = textOf(payload, "net", "tcp");
    const std::string tls = textOf(payload, "tls", "");
    if (server.empty() || port < 1 || port > 65535 ||
        (net != "tcp" && net != "ws" && net != "grpc") ||
        (!tls.empty() && tls != "none" && tls != "tls")) {
        throw FormatError();
    }
    const std::string tlsName = firstText(payload, {"sni", "host", "add"});
    const auto id = payload.find("id");
    if (id == payload.end() || !id->is_string()) {
        throw FormatError();
    }
    std::string security = textOf(payload, "scy", "auto");
    if (security.empty()) {
        security = "auto";
    }

    ordered_json outbound = ordered_json::object();
    outbound["type"] = "vmess";
    outbound["tag"] = "remote";
    outbound["server"] = server;
    outbound["server_port"] = port;
    outbound["uuid"] = id->get<std::string>();
    outbound["security"] = security;
    outbound["alter_id"] = integerOf(payload, "aid");
    if (tls == "tls") {
        outbound["tls"] = {{"enabled", true}, {"server_name", tlsName}};
    }
    if (net == "ws") {
        // A VMess WebSocket always names its Host: the profile's, else the TLS name.
        const std::string host = textOf(payload, "host", "");
        const std::string path = textOf(payload, "path", "/");
        outbound["transport"] = wsTransport(path, host.empty() ? tlsName : host);
    } else if (net == "grpc") {
        outbound["transport"] = grpcTransport(textOf(payload, "path", ""));
    }
    return outbound;
}

}  // namespace vamu::tunnel
