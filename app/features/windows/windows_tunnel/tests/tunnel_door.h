#pragma once
// The tests' door into the controller: a test that puts the controller into a state its
// operations would reach only through a long story, or looks at a timer, goes through here.
// Production code has no such door.

#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

class TunnelTestDoor {
public:
    static TunnelFields& fields(Tunnel& t) { return t; }
    static const async::OneShotTimer* retryTimer(const Tunnel& t) { return t.retryTimer.get(); }
    static const async::PeriodicTimer* routeTimer(const Tunnel& t) { return t.routeTimer.get(); }
};

// The controller's fields, writable, for a test.
inline TunnelFields& fieldsOf(Tunnel& t) {
    return TunnelTestDoor::fields(t);
}

}  // namespace vamu::tunnel
