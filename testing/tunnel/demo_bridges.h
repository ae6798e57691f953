#pragma once
// The demo service's servers that need a bridge: a Reality server, which the stand-in bridge
// carries, and, when the demo could start vamu-awg-responder as its peer, an AmneziaWG server.

#include <nlohmann/json.hpp>
#include <string>

#include "testing/service/stand_in_service.h"

namespace vamu::testing {

// Appends the bridge servers to the catalogue's "servers"; the AmneziaWG one only when
// `awgEndpoint` ("address:port" of the responder) is not empty.
void addDemoBridgeServers(nlohmann::ordered_json& servers, const std::string& awgEndpoint);

// The settings text for the demo's vamu-awg-responder: the peer of the AmneziaWG server's
// profile, listening on `port`.
std::string demoAwgPeerSettings(int port);

// Replaces the connect answers: the bridge servers get their profiles, every other server the
// demo's Shadowsocks profile, each with a fresh session id.
void answerDemoConnects(StandInService& service, const std::string& awgEndpoint);

}  // namespace vamu::testing
