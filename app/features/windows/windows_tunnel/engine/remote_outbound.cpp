// Chooses the builder for a profile, and builds VLESS outbounds, which are plain URIs.

#include "app/features/windows/windows_tunnel/engine/remote_outbound.h"

#include <regex>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/outbound_transport.h"
#include "app/features/windows/windows_tunnel/engine/profile_text.h"
#include "app/features/windows/windows_tunnel/engine/profile_uri.h"

namespace vamu::tunnel {
namespace {

using nlohmann::ordered_json;
using Query = std::map<std::string, std::string>;

// Shared by all the VLESS checks except the one for Reality keys, so the message does not tell
// which of them failed.
constexpr const char* kUnsupported = "Unsupported VLESS profile";

// The length test runs first, so text of any other size never reaches the regex. The whole text
// has to match, in either letter case, and the pattern is compiled once, on the first text of 36
// characters.
bool isUuid(const std::string& text) {
    static const std::regex pattern(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return text.size() == 36 && std::regex_match(text, pattern);
}

// The result points into the map, so it is valid only as long as the query is. Null means the key
// is absent, which keeps it apart from a key with an empty value.
const std::string* find(const Query& query, const char* key) {
    const auto it = query.find(key);
    return it == query.end() ? nullptr : &it->second;
}

std::string valueOr(const Query& query, const char* key, const char* fallback) {
    const std::string* value = find(query, key);
    return value ? *value : fallback;
}

// Accepted only when every check holds, in this order; the first that fails decides.
void checkVless(const std::optional<ProfileUri>& uri) {
    // The order matters: the profile and its port are tested for presence before anything
    // dereferences them.
    if (!uri || uri->scheme != "vless" || uri->host.empty() || !uri->port || *uri->port < 1 ||
        *uri->port > 65535 || !isUuid(uri->userInfo)) {
        throw FormatError(kUnsupported);
    }
    const std::string type = valueOr(uri->query, "type", "tcp");
    if (type != "tcp" && type != "raw" && type != "ws" && type != "grpc") {
        throw FormatError(kUnsupported);
    }
    const std::string* security = find(uri->query, "security");
    if (!security || (*security != "tls" && *security != "reality")) {
        throw FormatError(kUnsupported);
    }
    // A missing "encryption" counts as "none", but one that is present and empty is refused.
    if (valueOr(uri->query, "encryption", "none") != "none") {
        throw FormatError(kUnsupported);
    }
    // A plain TLS link may omit "sni", because vlessTls then uses the host. Reality needs both
    // values non-empty, and vlessTls dereferences "pbk" on the strength of this check.
    if (*security == "reality") {
        const std::string* publicKey = find(uri->query, "pbk");
        const std::string* serverName = find(uri->query, "sni");
        if (!publicKey || publicKey->empty() || !serverName || serverName->empty()) {
            throw FormatError("Incomplete Reality profile");
        }
    }
}

ordered_json vlessTls(const ProfileUri& uri) {
    const Query& query = uri.query;
    ordered_json tls = ordered_json::object();
    tls["enabled"] = true;
    tls["server_name"] = valueOr(query, "sni", uri.host.c_str());
    tls["utls"] = {{"enabled", true}, {"fingerprint", valueOr(query, "fp", "chrome")}};
    // Neither this lookup nor the one for "pbk" tests for null: checkVless has already established
    // both keys, so it must run before this function.
    if (*find(query, "security") == "reality") {
        ordered_json reality = ordered_json::object();
        reality["enabled"] = true;
        reality["public_key"] = *find(query, "pbk");
        reality["short_id"] = valueOr(query, "sid", "");
        tls["reality"] = std::move(reality);
    }
    return tls;
}

ordered_json vlessOutbound(std::string_view profile) {
    const std::optional<ProfileUri> uri = parseProfileUri(profile);
    checkVless(uri);
    const Query& query = uri->query;
    ordered_json outbound = ordered_json::object();
    outbound["type"] = "vless";
    outbound["tag"] = "remote";
    outbound["server"] = uri->host;
    outbound["server_port"] = *uri->port;
    outbound["uuid"] = uri->userInfo;
    const std::string type = valueOr(query, "type", "tcp");
    // "tcp" and "raw" match neither branch and leave the outbound without a "transport" key.
    if (type == "ws") {
        // An absent "host" is passed on as nullopt, so wsTransport can tell it from an empty one.
        const std::string* host = find(query, "host");
        outbound["transport"] =
            wsTransport(valueOr(query, "path", "/"), host ? std::optional(*host) : std::nullopt);
    } else if (type == "grpc") {
        outbound["transport"] = grpcTransport(valueOr(query, "serviceName", ""));
    }
    if (const std::string* flow = find(query, "flow"); flow && !flow->empty()) {
        outbound["flow"] = *flow;
    }
    outbound["tls"] = vlessTls(*uri);
    return outbound;
}

}  // namespace

ordered_json remoteOutbound(std::string_view profile) {
    // The profile is service data: malformed text is refused before any part of it is read.
    if (!isUtf8(profile)) {
        throw FormatError();
    }
    if (profile.starts_with("vmess://")) {
        return vmessOutbound(profile);
    }
    if (profile.starts_with("ss://")) {
        return ssOutbound(profile);
    }
    return vlessOutbound(profile);
}

}  // namespace vamu::tunnel
