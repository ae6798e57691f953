#pragma once
// Ports for the local endpoints of a connection: the engine's control API and a bridge's SOCKS
// proxy.

namespace vamu::tunnel {

// A free TCP port on 127.0.0.1: the system picks it for a listening socket that is closed again
// at once. IoError when there is none.
int reserveLoopbackPort();

}  // namespace vamu::tunnel
