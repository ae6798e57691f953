/*
 * Configures the device, starts and stops it, and turns elapsed time into protocol actions. The
 * settings text builds the peers, up() lets work begin, and each tick() compares every peer's
 * deadlines with a single clock reading. Keep-alives and handshakes started here go through the
 * sending methods, and the data messages they queue are sealed together by sealQueued() at the end
 * of the call. After close(), up() throws until a configure() with a private key has run.
 */
#include "windows-awg/device/device.h"

namespace vamu::awg {

Peer::Peer(const PeerSettings& s) : settings(s), cookies(s.publicKey), endpoint(s.endpoint) {}

Device::Device(Transport& transport, InnerSink inner, DeviceOptions options)
    : transport_(transport),
      inner_(std::move(inner)),
      options_(std::move(options)),
      lanes_(options_.cryptoLanes) {}

Device::~Device() {
    close();
}

void Device::configure(std::string_view text) {
    // Parsed before anything changes, so a text that throws leaves the device as it was.
    DeviceSettings s = parseSettings(text);
    // Without a private key in the text, the present identity and its cookie checker stay.
    if (s.privateKey) {
        identity_.privateKey = *s.privateKey;
        identity_.publicKey = publicFromPrivate(identity_.privateKey);
        cookieChecker_ = std::make_unique<CookieChecker>(identity_.publicKey);
    }
    obfuscation_ = Obfuscation(s.obfuscation);
    // Must come before the peers go: queued incoming messages hold plain pointers to them.
    dropQueued();
    peers_.clear();
    for (const PeerSettings& p : s.peers) {
        peers_.push_back(std::make_unique<Peer>(p));
    }
    settings_ = std::move(s);
}

void Device::up() {
    if (!cookieChecker_) {
        throw DeviceError("no private key configured");
    }
    up_ = true;
    now_ = options_.now();
    for (auto& p : peers_) {
        // A peer with a keep-alive interval is meant to be reachable at once, so it starts
        // its handshake without waiting for traffic.
        if (p->settings.persistentKeepalive > 0) {
            sendKeepalive(*p);
        }
    }
    sealQueued();
}

void Device::close() {
    up_ = false;
    // Queued messages share ownership of keypairs, whose keys are wiped only when the last owner
    // lets go.
    dropQueued();
    peers_.clear();
    cookieChecker_.reset();
    wipe(identity_.privateKey);
    settings_ = DeviceSettings();
    obfuscation_ = Obfuscation();
}

void Device::tick() {
    if (!up_) {
        return;
    }
    now_ = options_.now();
    const TimePoint now = now_;
    const TimerSettings& t = settings_.timers;
    for (auto& owned : peers_) {
        Peer& p = *owned;
        PeerTimers& timers = p.timers;
        if (PeerTimers::due(timers.retransmitHandshake, now)) {
            timers.retransmitHandshake.reset();
            // With a limit of 3, expiries at counts 0 and 1 retry and the one at count 2 gives up.
            if (timers.handshakeAttempts + 1 >= t.maxHandshakeAttempts) {
                // Give up until new traffic asks again; queued packets would only go stale.
                p.staged.clear();
                p.handshake.clear();
                // A wipe that is already scheduled keeps its earlier deadline.
                if (!timers.zeroKeyMaterial) {
                    timers.zeroKeyMaterial = now + 3 * t.rejectAfterTime;
                }
            } else {
                ++timers.handshakeAttempts;
                initiateHandshake(p, true);
            }
        }
        if (PeerTimers::due(timers.sendKeepalive, now)) {
            timers.sendKeepalive.reset();
            sendKeepalive(p);
            if (timers.needAnotherKeepalive) {
                timers.needAnotherKeepalive = false;
                timers.sendKeepalive = now + t.keepaliveTimeout;
            }
        }
        if (PeerTimers::due(timers.newHandshake, now)) {
            timers.newHandshake.reset();
            initiateHandshake(p, false);
        }
        if (PeerTimers::due(timers.zeroKeyMaterial, now)) {
            timers.zeroKeyMaterial.reset();
            // Messages still queued keep their own reference to a keypair released here.
            p.previous.reset();
            p.current.reset();
            p.next.reset();
            p.handshake.clear();
        }
        if (PeerTimers::due(timers.persistentKeepalive, now)) {
            timers.persistentKeepalive.reset();
            sendKeepalive(p);
        }
    }
    sealQueued();
}

// Queues are empty between calls unless a call ended early by an exception; what it left
// belongs to keys about to go.
void Device::dropQueued() {
    outgoing_.clear();
    outgoingUsed_ = 0;
    incoming_.clear();
}

}  // namespace vamu::awg
