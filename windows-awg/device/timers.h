// The per-peer timers of WireGuard, kept as deadlines that the device checks on each tick.
// Hooks are named after the events that arm or stop them.
#pragma once

#include <optional>

#include "windows-awg/device/handshake.h"
#include "windows-awg/settings.h"

namespace vamu::awg {

struct PeerTimers {
    std::optional<TimePoint> retransmitHandshake;
    std::optional<TimePoint> sendKeepalive;
    std::optional<TimePoint> newHandshake;
    std::optional<TimePoint> zeroKeyMaterial;
    std::optional<TimePoint> persistentKeepalive;
    bool needAnotherKeepalive = false;
    unsigned handshakeAttempts = 0;
    std::optional<TimePoint> lastInitiationSent;

    void dataSent(const TimerSettings& t, TimePoint now);
    void dataReceived(const TimerSettings& t, TimePoint now);
    void anyAuthenticatedPacketSent() { sendKeepalive.reset(); }
    void anyAuthenticatedPacketReceived() { newHandshake.reset(); }
    void anyAuthenticatedPacketTraversal(unsigned persistentInterval, TimePoint now);
    void handshakeInitiated(const TimerSettings& t, TimePoint now);
    void handshakeComplete();
    void sessionDerived(const TimerSettings& t, TimePoint now);
    void stopAll();

    static bool due(const std::optional<TimePoint>& deadline, TimePoint now) {
        return deadline && *deadline <= now;
    }
};

// Up to a third of a second, so that peers that start together do not retry in lockstep.
Clock::duration timerJitter();

}  // namespace vamu::awg
