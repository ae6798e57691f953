#pragma once
// A controller set up against the local stand-in service: "localhost" on the stand-in's port,
// the pinned fallback on loopback, and the test authority trusted.

#include <string>

#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

inline void pointAtStandIn(TunnelSetup& s, channel::MethodChannel& host, const QString& folder,
                           int port, const std::string& caFile) {
    s.hostReady = true;
    s.host = &host;
    s.folder = folder;
    s.service.host = "localhost";
    s.service.port = port;
    s.service.pinnedAddress = "127.0.0.1";
    s.service.extraCaFile = caFile;
    // A sanitised TLS handshake on a loaded machine can take longer than the deployed limits;
    // the tests of those limits set them themselves.
    s.service.limits.connectByName = std::chrono::seconds(30);
    s.service.limits.pinnedConnect = std::chrono::seconds(30);
    s.service.limits.pageConnect = std::chrono::seconds(30);
}

}  // namespace vamu::tunnel
