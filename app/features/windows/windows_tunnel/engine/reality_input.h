#pragma once
// The document vamu-xray (an Xray build) is started with for a VLESS-Reality profile: a SOCKS5
// inbound on loopback with one account, and a VLESS-Reality outbound bound to the physical
// uplink, so the bridge's own traffic never enters the tunnel it carries.

#include <nlohmann/json.hpp>
#include <string>

#include "app/features/windows/windows_tunnel/engine/profile_uri.h"

namespace vamu::tunnel {

// What the bridge carries: scheme "vless", "security" "reality", a "type" (default "tcp") of
// "raw", "tcp" or "grpc", a stated port from 1 to 65535 and a user. FormatError (no message)
// otherwise; unlike the engine's own builder it lets a profile without "sni" or "pbk" through.
void checkRealityProfile(const ProfileUri& profile);

// The Xray document, keys in the order the bridge was proven with; "sni" and "pbk" that the
// profile lacks are written as null. StateError "No usable uplink" when `interfaceName` is blank
// or names the tunnel's own interface "Vamunet" in any letter case.
nlohmann::ordered_json realityInput(const ProfileUri& profile, const std::string& serverAddress,
                                    int socksPort, const std::string& password,
                                    const std::string& interfaceName);

}  // namespace vamu::tunnel
