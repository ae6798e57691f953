// The outbound half of the device: inner packets to data messages, and the handshake
// messages that make the keys for them.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "windows-awg/device/device.h"

namespace vamu::awg {
namespace {

constexpr std::size_t kMaxStaged = 128;
constexpr std::uint64_t kRekeyAfterMessages = std::uint64_t(1) << 60;

std::optional<asio::ip::address> destinationOf(std::span<const std::uint8_t> ip) {
    if (ip.size() >= 20 && (ip[0] >> 4) == 4) {
        asio::ip::address_v4::bytes_type b;
        std::memcpy(b.data(), ip.data() + 16, 4);
        return asio::ip::address_v4(b);
    }
    if (ip.size() >= 40 && (ip[0] >> 4) == 6) {
        asio::ip::address_v6::bytes_type b;
        std::memcpy(b.data(), ip.data() + 24, 16);
        return asio::ip::address_v6(b);
    }
    return std::nullopt;
}

std::uint64_t unixSeconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

// The longest matching prefix wins: if a /8 of one peer and a /16 of another both contain the
// address, the second peer gets it. Starting at -1 lets a /0 match, and among equal prefixes the
// first peer found stays. deliverInner checks inbound sources with the same lookup, so a change
// here affects both directions.
Peer* Device::peerFor(const asio::ip::address& inner) {
    Peer* best = nullptr;
    int bestPrefix = -1;
    for (auto& p : peers_) {
        for (const AllowedIp& ip : p->settings.allowedIps) {
            if (static_cast<int>(ip.prefix) > bestPrefix && ip.contains(inner)) {
                best = p.get();
                bestPrefix = static_cast<int>(ip.prefix);
            }
        }
    }
    return best;
}

bool Device::usable(const Keypair* kp, TimePoint now) const {
    return kp && now - kp->created < settings_.timers.rejectAfterTime &&
           kp->sendCounter < ReplayWindow::kRejectAfterMessages;
}

// Incoming messages find their peer and keys by this index, so it must differ from every index a
// peer still holds, for a handshake or for keys; a clash draws again.
std::uint32_t Device::freshIndex() {
    for (;;) {
        std::uint32_t index = 0;
        randomBytes(std::span(reinterpret_cast<std::uint8_t*>(&index), sizeof index));
        bool taken = false;
        for (auto& p : peers_) {
            taken = taken || p->handshake.localIndex == index ||
                    (p->current && p->current->localIndex == index) ||
                    (p->next && p->next->localIndex == index) ||
                    (p->previous && p->previous->localIndex == index);
        }
        if (!taken) {
            return index;
        }
    }
}

void Device::sendInner(InnerBurst burst) {
    if (!up_) {
        return;
    }
    now_ = options_.now();
    for (std::span<const std::uint8_t> ip : burst) {
        sendOneInner(ip);
    }
    sealQueued();
}

void Device::sendOneInner(std::span<const std::uint8_t> ip) {
    const auto destination = destinationOf(ip);
    Peer* peer = destination ? peerFor(*destination) : nullptr;
    if (!peer) {
        return;
    }
    const TimePoint now = now_;
    // Staged packets must go first; sending this one past them would reorder the traffic.
    if (usable(peer->current.get(), now) && peer->staged.empty()) {
        Keypair& kp = *peer->current;
        sendData(*peer, peer->current, ip);
        const bool old = now - kp.created >= settings_.timers.rekeyAfterTime ||
                         kp.sendCounter >= kRekeyAfterMessages;
        // Only the side that began the handshake renews it for age here, so that both ends do not
        // start one at once. The current keys stay in use meanwhile.
        if (kp.initiator && old) {
            initiateHandshake(*peer, false);
        }
        return;
    }
    // A full queue drops its oldest packet: the 129th pushes out the first.
    if (peer->staged.size() >= kMaxStaged) {
        peer->staged.pop_front();
    }
    // Copied, as the packet may wait well past the end of this call, while ip is only a view.
    peer->staged.emplace_back(ip.begin(), ip.end());
    if (usable(peer->current.get(), now)) {
        flushStaged(*peer);
    } else {
        initiateHandshake(*peer, false);
    }
}

// A new request (retry false) is dropped while the last initiation is younger than rekeyTimeout,
// and otherwise restarts the attempt count. A retry skips both steps, so its caller has to do the
// pacing and counting.
void Device::initiateHandshake(Peer& peer, bool retry) {
    const TimePoint now = now_;
    const TimerSettings& t = settings_.timers;
    if (!retry) {
        if (peer.timers.lastInitiationSent &&
            now - *peer.timers.lastInitiationSent < t.rekeyTimeout) {
            return;
        }
        peer.timers.handshakeAttempts = 0;
    }
    if (!peer.endpoint) {
        return;
    }
    // The junk counts the data messages queued so far as sent.
    sealQueued();
    for (const auto& packet : obfuscation_.beforeInitiation(datagramsSent_, unixSeconds())) {
        sendRaw(*peer.endpoint, packet);
    }
    InitiationMessage m =
        createInitiation(peer.handshake, identity_, peer.settings.publicKey,
                         obfuscation_.header(MessageKind::initiation), freshIndex());
    // The MACs cover the message with its plain header, so they come after createInitiation fills
    // it and before sendMessage disguises it.
    peer.cookies.addMacs(m, initiation::mac1, now);
    sendMessage(peer, MessageKind::initiation, m);
    peer.timers.handshakeInitiated(t, now);
    peer.timers.anyAuthenticatedPacketTraversal(peer.settings.persistentKeepalive, now);
    peer.timers.anyAuthenticatedPacketSent();
}

void Device::sendResponse(Peer& peer) {
    const TimePoint now = now_;
    ResponseMessage m =
        createResponse(peer.handshake, peer.settings.publicKey, peer.settings.presharedKey,
                       obfuscation_.header(MessageKind::response), freshIndex());
    peer.cookies.addMacs(m, response::mac1, now);
    auto kp = deriveKeypair(peer.handshake, false, now, lanes_.count());
    // The responder may not send on the new keys until the initiator has used them.
    peer.next = std::move(kp);
    // This keeps previous empty while next is set; finishData counts on that when it moves current
    // into previous.
    peer.previous.reset();
    sendMessage(peer, MessageKind::response, m);
    peer.timers.sessionDerived(settings_.timers, now);
    peer.timers.anyAuthenticatedPacketTraversal(peer.settings.persistentKeepalive, now);
    peer.timers.anyAuthenticatedPacketSent();
}

void Device::sendKeepalive(Peer& peer) {
    // Staged data confirms the keys as well as an empty packet would, so none is sent beside it.
    if (!peer.staged.empty()) {
        flushStaged(peer);
        return;
    }
    if (usable(peer.current.get(), now_)) {
        sendData(peer, peer.current, {});
    } else {
        initiateHandshake(peer, false);
    }
}

void Device::flushStaged(Peer& peer) {
    // Checked again for each packet, as each one sent uses up a counter; whatever the keys can no
    // longer carry stays staged.
    while (!peer.staged.empty() && usable(peer.current.get(), now_)) {
        std::vector<std::uint8_t> packet = std::move(peer.staged.front());
        peer.staged.pop_front();
        sendData(peer, peer.current, packet);
    }
}

// Lays the plaintext message out in the shared buffer and queues it; sealQueued encrypts and sends
// it later. Callers check usable first. Without an endpoint the payload is dropped before a
// counter is taken.
void Device::sendData(Peer& peer, const std::shared_ptr<Keypair>& kp,
                      std::span<const std::uint8_t> payload) {
    if (!peer.endpoint) {
        return;
    }
    const TimePoint now = now_;
    const std::size_t pad = obfuscation_.padding(MessageKind::data);
    const std::size_t zeros = obfuscation_.contentPadding(payload.size(), options_.mtu);
    const std::size_t plainSize = payload.size() + zeros;
    const std::size_t length = pad + kDataHeaderSize + plainSize + kTagSize;
    // Each message starts a cache line of its own, so that lanes sealing neighbours do not
    // write to one line.
    const std::size_t at = (outgoingUsed_ + 63) / 64 * 64;
    outgoingUsed_ = at + length + obfuscation_.trailerRoom();
    const std::size_t lines = (outgoingUsed_ + 63) / 64;
    // Growing may move the buffer, so the queue keeps offsets rather than pointers, and m is
    // computed only after this. Doubling keeps regrowth rare.
    if (outgoingLines_.size() < lines) {
        outgoingLines_.resize(std::max(lines, 2 * outgoingLines_.size()));
    }
    std::uint8_t* m = outgoingBytes() + at + pad;
    putU32(m, obfuscation_.header(MessageKind::data));
    putU32(m + data::receiver, kp->remoteIndex);
    // Counters are handed out in queue order, before any lane runs. Each is the nonce of one
    // message, so none may be used twice under a key.
    const std::uint64_t counter = kp->sendCounter++;
    putU64(m + data::counter, counter);
    if (!payload.empty()) {
        std::memcpy(m + data::payload, payload.data(), payload.size());
    }
    // The buffer is reused from burst to burst, so without this the padding could carry bytes of
    // earlier messages.
    std::memset(m + data::payload + payload.size(), 0, zeros);
    outgoing_.push_back({kp, *peer.endpoint, at, length, plainSize, counter});
    peer.sentBytes += payload.size();
    peer.timers.anyAuthenticatedPacketTraversal(peer.settings.persistentKeepalive, now);
    peer.timers.anyAuthenticatedPacketSent();
    if (!payload.empty()) {
        peer.timers.dataSent(settings_.timers, now);
    }
}

void Device::sealQueued() {
    if (outgoing_.empty()) {
        return;
    }
    const std::size_t pad = obfuscation_.padding(MessageKind::data);
    // Lanes work in parallel, each call on its own entry and its own stretch of the buffer. The
    // burst is then built in queue order, whichever lane finished first.
    lanes_.run(outgoing_.size(), outgoingUsed_, [this, pad](std::size_t i, unsigned lane) {
        Outgoing& o = outgoing_[i];
        const std::span packet(outgoingBytes() + o.at, o.length + obfuscation_.trailerRoom());
        std::uint8_t* plain = packet.data() + pad + data::payload;
        o.keypair->sender(lane).seal(plain, o.counter, Bytes(plain, o.plainSize));
        // This must follow the encryption: the header mask is computed from the ciphertext, as the
        // receiver will compute it. The returned length includes the trailer.
        o.length = obfuscation_.seal(MessageKind::data, packet, o.length);
    });
    // Entries left behind by a sendBurst that threw are dropped here.
    sending_.clear();
    for (const Outgoing& o : outgoing_) {
        sending_.push_back({o.to, std::span(outgoingBytes() + o.at, o.length)});
    }
    // Off the queue before the transport sees them, even if it throws: a message sealed a
    // second time would reuse its nonce, and the two ciphertexts together give away the text.
    outgoing_.clear();
    outgoingUsed_ = 0;
    datagramsSent_ += sending_.size();
    transport_.sendBurst(sending_);
    sending_.clear();
}

void Device::sendMessage(Peer& peer, MessageKind kind, std::span<const std::uint8_t> message) {
    if (!peer.endpoint) {
        return;
    }
    std::vector<std::uint8_t> packet(obfuscation_.padding(kind) + message.size());
    std::memcpy(packet.data() + obfuscation_.padding(kind), message.data(), message.size());
    obfuscation_.seal(kind, packet);
    sendRaw(*peer.endpoint, packet);
}

void Device::sendRaw(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
    // Data queued earlier leaves first, so that a handshake message does not overtake it.
    sealQueued();
    transmit(to, datagram);
}

void Device::transmit(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram) {
    ++datagramsSent_;
    transport_.send(to, datagram);
}

}  // namespace vamu::awg
