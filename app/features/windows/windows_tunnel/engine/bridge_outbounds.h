#pragma once
// SOCKS outbounds to the two local bridges. The engine reaches the Reality bridge and the AWG
// helper through their loopback SOCKS5 proxies with the user "vamu" and a fresh password.

#include <nlohmann/json.hpp>
#include <string>

namespace vamu::tunnel {

// For the Reality bridge: plain SOCKS5.
nlohmann::ordered_json realityBridgeOutbound(int port, const std::string& password);

// For the AWG helper: SOCKS5 with UDP carried over the TCP connection, since the helper's
// proxy offers no UDP relay of its own.
nlohmann::ordered_json awgBridgeOutbound(int port, const std::string& password);

}  // namespace vamu::tunnel
