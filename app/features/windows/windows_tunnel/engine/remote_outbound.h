#pragma once
// The engine's one remote outbound, built from the connection profile the service hands out:
// a "vmess://", "ss://" or "vless://" share link. Every builder is a pure function; a profile
// that is refused yields a FormatError and no outbound at all.

#include <nlohmann/json.hpp>
#include <string_view>

namespace vamu::tunnel {

// Picks the builder by the profile's beginning; anything that is not VMess or Shadowsocks
// must be a VLESS link. VLESS refusals carry "Unsupported VLESS profile" or "Incomplete
// Reality profile"; the other refusals have an empty message.
nlohmann::ordered_json remoteOutbound(std::string_view profile);

// A "vmess://" link: base64 of a JSON object with "add", "port", "id" and friends.
nlohmann::ordered_json vmessOutbound(std::string_view profile);

// An "ss://" link in the SIP002 form or the older all-base64 form. Plugin links are refused.
nlohmann::ordered_json ssOutbound(std::string_view profile);

}  // namespace vamu::tunnel
