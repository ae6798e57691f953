#pragma once
// The tests' door into the controller: a test that puts the controller into a state its
// operations would reach only through a long story, or looks at a timer, goes through here.
// Production code has no such door.

#include "app/core/channel/messenger.h"
#include "app/core/channel/method_channel.h"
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

// A controller that starts nothing and logs nothing, over a host channel nobody answers: for
// tests and benchmarks that put state into it and read what the screens make of it.
struct QuietController {
    channel::LocalMessengerPair pair;
    channel::MethodChannel host{pair.app(), "com.vamunet/windows_preview"};
    Tunnel tunnel{[this] {
        TunnelSetup setup;
        setup.host = &host;
        setup.headless = true;
        return setup;
    }()};
};

}  // namespace vamu::tunnel
