#pragma once
// The stand-in bridge's SOCKS5 side: user-name and password login for the one account, CONNECT
// only, each destination dialled from a socket bound to the uplink interface, then bytes relayed
// both ways until either side closes. One thread per client connection; blocking sockets.

#include "testing/bridge/bridge_document.h"

namespace vamu::stand_in {

// Accepts on `listener` for ever.
[[noreturn]] void serveSocks(int listener, const BridgeSettings& settings);

}  // namespace vamu::stand_in
