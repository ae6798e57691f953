#pragma once
// RealityBridge: the owner of the one bridge process a connection may need, either vamu-xray
// for a VLESS-Reality profile or vamu-awg for an AmneziaWG one, never both. Each start returns
// the complete engine document, whose remote outbound is a SOCKS5 proxy of the bridge on
// loopback with the user "vamu" and a password made for that start alone.

#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/core/process/child_process.h"
#include "app/features/windows/windows_tunnel/engine/profile_uri.h"

namespace vamu::tunnel {

// The name of the network interface that reaches an IPv4 address; empty when there is none.
using UplinkLookup = std::function<async::Task<std::string>(std::string ipv4)>;

class RealityBridge {
public:
    RealityBridge() = default;
    RealityBridge(const RealityBridge&) = delete;
    RealityBridge& operator=(const RealityBridge&) = delete;
    ~RealityBridge() { close(); }

    // Starts `program` (vamu-xray) for a VLESS-Reality profile and waits until its SOCKS port
    // accepts connections. The server's name is resolved to IPv4 only (6 s); a loopback,
    // link-local or multicast address is a FormatError, and so is a profile the bridge does not
    // carry (checkRealityProfile). StateError "No usable uplink" when `uplink` names no
    // interface, or the tunnel's own.
    async::Task<nlohmann::ordered_json> start(ProfileUri profile, QString program, int controlPort,
                                              std::string controlSecret, UplinkLookup uplink,
                                              async::Clock& clock = async::clock());

    // Starts `program` (vamu-awg) for an AmneziaWG configuration text and hands it its document.
    // There is no wait for its port: the engine's start-up wait watches this process's exit.
    async::Task<nlohmann::ordered_json> awg(std::string configuration, QString program,
                                            int controlPort, std::string controlSecret);

    // Kills the process, if there is one, without waiting for it, and forgets it.
    void close();

    // The running bridge; null when there is none.
    std::unique_ptr<ChildProcess> process;
};

// Tries `port` on 127.0.0.1 up to 40 times, each a connection limited to 150 ms and closed at
// once, with 100 ms between failed tries; the 40th failure is passed on.
async::Task<void> waitForBridgePort(int port, async::Clock& clock = async::clock());

}  // namespace vamu::tunnel
