#pragma once
// What the stand-in service answers for a tunnel: connection profiles the stand-in engine
// accepts, the usage and route-health reports, and the three link-probe endpoints. The demo
// run and the tunnel's tests share it.

#include <string>

#include "testing/service/stand_in_service.h"

namespace vamu::testing {

// A Shadowsocks profile the stand-in engine accepts; it tunnels nothing, so the address is a
// documentation one.
inline constexpr char kDemoProfile[] = "ss://chacha20-ietf-poly1305:demo-password@198.18.0.10:8388";

// The connect answer for `serverId`, with `sessionId` and `profile`.
ScriptedAnswer connectAnswer(const std::string& serverId, const std::string& sessionId,
                             const std::string& profile, const std::string& protocol = "SHADOWSOCKS");

// "/api/app/server/connect" answers every requested server with kDemoProfile and a fresh
// session id; the two report paths accept every report.
void answerTunnelPaths(StandInService& service);

// "/generate_204" (204), "/" (200) and "/cdn-cgi/trace" (200), as the public probe endpoints
// answer.
void answerProbePaths(StandInService& service);

}  // namespace vamu::testing
