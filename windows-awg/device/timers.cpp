/*
 * Turns traffic and handshake events into deadlines, where an empty optional means the timer is
 * not running. Nothing fires here: the caller compares the deadlines with the current time through
 * due.
 */
#include "windows-awg/device/timers.h"

namespace vamu::awg {

Clock::duration timerJitter() {
    return std::chrono::milliseconds(randomUniform(334));
}

void PeerTimers::dataSent(const TimerSettings& t, TimePoint now) {
    // An armed deadline is left alone, so steady sending cannot keep postponing it.
    if (!newHandshake) {
        newHandshake = now + t.keepaliveTimeout + t.rekeyTimeout + timerJitter();
    }
}

void PeerTimers::dataReceived(const TimerSettings& t, TimePoint now) {
    if (!sendKeepalive) {
        sendKeepalive = now + t.keepaliveTimeout;
    } else {
        // The pending keepalive keeps its time; the flag records that more data came meanwhile.
        needAnotherKeepalive = true;
    }
}

void PeerTimers::anyAuthenticatedPacketTraversal(unsigned interval, TimePoint now) {
    if (interval > 0) {
        persistentKeepalive = now + std::chrono::seconds(interval);
    }
}

void PeerTimers::handshakeInitiated(const TimerSettings& t, TimePoint now) {
    retransmitHandshake = now + t.rekeyTimeout + timerJitter();
    lastInitiationSent = now;
}

void PeerTimers::handshakeComplete() {
    retransmitHandshake.reset();
    handshakeAttempts = 0;
}

void PeerTimers::sessionDerived(const TimerSettings& t, TimePoint now) {
    zeroKeyMaterial = now + 3 * t.rejectAfterTime;
}

// handshakeAttempts and lastInitiationSent keep their values.
void PeerTimers::stopAll() {
    retransmitHandshake.reset();
    sendKeepalive.reset();
    newHandshake.reset();
    zeroKeyMaterial.reset();
    persistentKeepalive.reset();
    needAnotherKeepalive = false;
}

}  // namespace vamu::awg
