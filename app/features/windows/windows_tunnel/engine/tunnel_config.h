#pragma once
// The whole engine document: a tun interface "Vamunet" that takes all of the machine's
// traffic, DNS over HTTPS through the tunnel, the local control API behind a bearer secret, and
// one remote outbound tagged "remote".

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vamu::tunnel {

// With `outbound` the profile is not read at all (the AWG bridge passes an empty text);
// without it the outbound is remoteOutbound(profile), whose refusals pass through unchanged.
nlohmann::ordered_json tunnelConfig(std::string_view profile, int controlPort,
                                    const std::string& controlSecret,
                                    std::optional<nlohmann::ordered_json> outbound = std::nullopt);

// Makes the document IPv4-only: the DNS strategy and a rule that rejects IPv6. Apply it at
// most once (a second call would add a second rule); hasPreferIPv4 tells whether it was.
void preferIPv4(nlohmann::ordered_json& document);
bool hasPreferIPv4(const nlohmann::ordered_json& document);

// Keeps traffic to `ipv4` out of the tun interface, so a bridge's own connection to its
// server does not loop back into the tunnel it carries.
void excludeFromTunnel(nlohmann::ordered_json& document, const std::string& ipv4);

}  // namespace vamu::tunnel
