#pragma once
// What the service's connect answer grants, and which way its profile takes into the engine:
// straight in, through the Reality bridge, or through the AmneziaWG helper.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/features/windows/windows_tunnel/engine/profile_uri.h"

namespace vamu::tunnel {

// The parts of a connect answer the client uses, checked before any of it is used.
struct Grant {
    std::string sessionId;
    std::string profile;
    std::string protocol;  // empty when the answer names none
};

// "server" must be an object whose "id" is `requested`, with a string "usageSessionId" and a
// string "config"; otherwise FormatError.
Grant readGrant(const nlohmann::ordered_json& answer, const std::string& requested);

enum class RouteKind {
    engine,   // the engine's own outbound of the profile
    reality,  // vamu-xray carries it; the engine gets a SOCKS outbound
    awg,      // vamu-awg carries it; the engine gets a SOCKS outbound
};

struct ProfileRoute {
    RouteKind kind = RouteKind::engine;
    // The parsed profile for the Reality bridge, so it is read once.
    std::optional<ProfileUri> uri;
};

// "WIREGUARD" always goes to the AmneziaWG helper, whatever the profile looks like; a
// "vless://" profile whose "security" is "reality" goes to the Reality bridge; everything else
// is the engine's.
ProfileRoute routeOf(const Grant& grant);

}  // namespace vamu::tunnel
