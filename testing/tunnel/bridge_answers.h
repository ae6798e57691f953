#pragma once
// Connect answers for servers that need a bridge: an AmneziaWG configuration ("WIREGUARD") for
// vamu-awg, or a VLESS-Reality profile for the Reality bridge. The tests and the demo run share
// them.

#include <string>

#include "testing/service/stand_in_service.h"

namespace vamu::testing {

// A client configuration for vamu-awg whose peer is `endpoint` ("host:port"), with the key
// pair below on the peer's side; `extra` lines go into the Interface section.
std::string awgClientConfig(const std::string& endpoint,
                            const std::string& address = "10.67.0.2/32",
                            const std::string& extra = {});

// Fixed key pairs of the two test ends, as base64; they guard nothing but test tunnels.
inline constexpr char kAwgClientPrivateKey[] = "wDT1RgPqi+/9cbfLS8mc7l1uxGlwhCzWaMoaPIZM41o=";
inline constexpr char kAwgClientPublicKey[] = "Flw+gWohbrcm7ygraOD//7SamCXe6XGZRhM9w/TMzFM=";
inline constexpr char kAwgPeerPrivateKey[] = "ePbiy3D7DGexBdMf23mDN7NHsv0BXoR0kyWXWNSBwUs=";
inline constexpr char kAwgPeerPublicKey[] = "v1OSjerpiBc8UL+ZfqTcVtqciY9TCkc9ovxVInOqLko=";

// A 32-byte key in base64 as the lower-case hexadecimal that device settings use.
std::string keyHex(const std::string& base64);

// A VLESS-Reality profile for the server at `host`:`port`.
std::string realityProfile(const std::string& host, int port);

// "/api/app/server/connect" answers each requested server with `profile` under `protocol` and
// a fresh session id.
void answerGrants(StandInService& service, const std::string& protocol, const std::string& profile);

}  // namespace vamu::testing
