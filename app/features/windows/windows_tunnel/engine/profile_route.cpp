/*
 * Checks a connect answer and reduces it to a grant, then picks the route from the grant's
 * protocol and profile text. The protocol is tested first, so a profile is parsed as a URI only
 * when the protocol has not already decided.
 */
#include "app/features/windows/windows_tunnel/engine/profile_route.h"

#include "app/core/errors/failure.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;

Grant readGrant(const Json& answer, const std::string& requested) {
    // On JSON that is not an object find() gives end(), so an answer that is an array or null
    // fails here too.
    const auto server = answer.find("server");
    if (server == answer.end() || !server->is_object()) {
        throw FormatError("connect answer without a server");
    }
    const auto id = server->find("id");
    // The type is tested before get(), which would otherwise throw the JSON library's own error
    // instead of FormatError.
    if (id == server->end() || !id->is_string() || id->get<std::string>() != requested) {
        throw FormatError("connect answer for another server");
    }
    const auto session = server->find("usageSessionId");
    const auto config = server->find("config");
    if (session == server->end() || !session->is_string() || config == server->end() ||
        !config->is_string()) {
        throw FormatError("connect answer without a session or profile");
    }
    // Optional: a missing or non-string protocol becomes empty, and routeOf then goes by the
    // profile alone.
    const auto protocol = server->find("protocol");
    std::string protocolName;
    if (protocol != server->end() && protocol->is_string()) {
        protocolName = protocol->get<std::string>();
    }
    return Grant{session->get<std::string>(), config->get<std::string>(), protocolName};
}

ProfileRoute routeOf(const Grant& grant) {
    if (grant.protocol == "WIREGUARD") {
        return ProfileRoute{RouteKind::awg, std::nullopt};
    }
    if (grant.profile.rfind("vless://", 0) != 0) {
        return ProfileRoute{};
    }
    auto uri = parseProfileUri(grant.profile);
    if (!uri) {
        // The engine's own VLESS builder refuses it with its message.
        return ProfileRoute{};
    }
    const auto security = uri->query.find("security");
    if (security == uri->query.end() || security->second != "reality") {
        return ProfileRoute{};
    }
    return ProfileRoute{RouteKind::reality, std::move(uri)};
}

}  // namespace vamu::tunnel
