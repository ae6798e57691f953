// The inbound half of the device: datagrams from the outer transport to handshake state,
// cookies and inner packets.
#include <cstring>

#include "windows-awg/device/device.h"

namespace vamu::awg {
namespace {

std::vector<std::uint8_t> sourceBytes(const asio::ip::udp::endpoint& from) {
    std::vector<std::uint8_t> out;
    if (from.address().is_v4()) {
        const auto b = from.address().to_v4().to_bytes();
        out.assign(b.begin(), b.end());
    } else {
        const auto b = from.address().to_v6().to_bytes();
        out.assign(b.begin(), b.end());
    }
    out.push_back(static_cast<std::uint8_t>(from.port() >> 8));
    out.push_back(static_cast<std::uint8_t>(from.port()));
    return out;
}

// The source address and real length of an inner packet, or nullopt when it is not IP.
struct InnerHeader {
    asio::ip::address source;
    std::size_t length;
};

std::optional<InnerHeader> innerHeader(std::span<const std::uint8_t> p) {
    if (p.size() >= 20 && (p[0] >> 4) == 4) {
        const std::size_t length = (std::size_t(p[2]) << 8) | p[3];
        if (length < 20 || length > p.size()) {
            return std::nullopt;
        }
        asio::ip::address_v4::bytes_type b;
        std::memcpy(b.data(), p.data() + 12, 4);
        return InnerHeader{asio::ip::address_v4(b), length};
    }
    if (p.size() >= 40 && (p[0] >> 4) == 6) {
        const std::size_t length = 40 + ((std::size_t(p[4]) << 8) | p[5]);
        if (length > p.size()) {
            return std::nullopt;
        }
        asio::ip::address_v6::bytes_type b;
        std::memcpy(b.data(), p.data() + 8, 16);
        return InnerHeader{asio::ip::address_v6(b), length};
    }
    return std::nullopt;
}

}  // namespace

void Device::receiveOuter(std::span<const OuterDatagram> burst) {
    if (!up_) {
        return;
    }
    now_ = options_.now();
    for (const OuterDatagram& d : burst) {
        const auto opened = obfuscation_.open(d.bytes);
        if (!opened) {
            continue;
        }
        if (opened->kind == MessageKind::data) {
            receiveData(opened->message, d.from);
            continue;
        }
        // A handshake message changes keys and endpoints: the data messages before it are
        // done first, as they came first.
        openQueued();
        switch (opened->kind) {
            case MessageKind::initiation:
                receiveInitiation(opened->message, d.from);
                break;
            case MessageKind::response:
                receiveResponse(opened->message, d.from);
                break;
            case MessageKind::cookieReply:
                receiveCookieReply(opened->message);
                break;
            case MessageKind::data:
                break;
        }
    }
    openQueued();
    sealQueued();
}

// True when the message must not be processed: a bad mac1, or too many handshakes at once
// and no valid mac2, in which case the sender gets a cookie to prove its address with.
bool Device::underLoad(std::span<const std::uint8_t> m, std::size_t macOffset,
                       const asio::ip::udp::endpoint& from, std::uint32_t senderIndex) {
    if (!cookieChecker_->mac1Valid(m, macOffset)) {
        return true;
    }
    if (settings_.disableCookies) {
        return false;
    }
    const TimePoint now = now_;
    if (now - loadWindowStart_ >= std::chrono::seconds(1)) {
        loadWindowStart_ = now;
        loadWindowCount_ = 0;
    }
    if (++loadWindowCount_ <= options_.underLoadAfter) {
        return false;
    }
    const auto source = sourceBytes(from);
    if (cookieChecker_->mac2Valid(m, macOffset, source, now)) {
        return false;
    }
    CookieReplyMessage reply = cookieChecker_->createReply(
        m, macOffset, senderIndex, obfuscation_.header(MessageKind::cookieReply), source, now);
    std::vector<std::uint8_t> packet(obfuscation_.padding(MessageKind::cookieReply) + reply.size());
    std::memcpy(packet.data() + obfuscation_.padding(MessageKind::cookieReply), reply.data(),
                reply.size());
    obfuscation_.seal(MessageKind::cookieReply, packet);
    sendRaw(from, packet);
    return true;
}

void Device::receiveInitiation(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from) {
    if (underLoad(m, initiation::mac1, from, getU32(m.data() + initiation::sender))) {
        return;
    }
    auto consumed = consumeInitiation(identity_, m);
    if (!consumed) {
        return;
    }
    Peer* peer = nullptr;
    for (auto& p : peers_) {
        if (constantTimeEqual(p->settings.publicKey, consumed->remoteStatic)) {
            peer = p.get();
        }
    }
    if (!peer) {
        return;
    }
    const TimePoint now = now_;
    // Replayed or reordered initiations carry a timestamp no newer than the last one.
    if (std::memcmp(consumed->timestamp.data(), peer->lastTimestamp.data(), kTimestampSize) <= 0) {
        return;
    }
    // At most 50 initiations a second per peer, as the protocol allows.
    if (peer->lastInitiationConsumed &&
        now - *peer->lastInitiationConsumed < std::chrono::milliseconds(20)) {
        return;
    }
    peer->lastTimestamp = consumed->timestamp;
    peer->lastInitiationConsumed = now;
    peer->handshake = consumed->handshake;
    peer->endpoint = from;
    sendResponse(*peer);
}

void Device::receiveResponse(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from) {
    const std::uint32_t receiver = getU32(m.data() + response::receiver);
    Peer* peer = nullptr;
    for (auto& p : peers_) {
        if (p->handshake.state == Handshake::State::initiationCreated &&
            p->handshake.localIndex == receiver) {
            peer = p.get();
        }
    }
    if (!peer) {
        return;
    }
    if (underLoad(m, response::mac1, from, getU32(m.data() + response::sender))) {
        return;
    }
    if (!consumeResponse(peer->handshake, identity_, peer->settings.presharedKey, m)) {
        return;
    }
    const TimePoint now = now_;
    auto kp = deriveKeypair(peer->handshake, true, now, lanes_.count());
    peer->previous = peer->next ? std::move(peer->next) : std::move(peer->current);
    peer->current = std::move(kp);
    peer->endpoint = from;
    peer->sentLastMinuteHandshake = false;
    peer->timers.handshakeComplete();
    peer->timers.sessionDerived(settings_.timers, now);
    peer->timers.anyAuthenticatedPacketReceived();
    peer->timers.anyAuthenticatedPacketTraversal(peer->settings.persistentKeepalive, now);
    // Either queued data or an empty packet confirms the new keys to the responder.
    sendKeepalive(*peer);
}

void Device::receiveCookieReply(std::span<std::uint8_t> m) {
    if (settings_.disableCookies) {
        return;
    }
    const std::uint32_t receiver = getU32(m.data() + cookieReply::receiver);
    for (auto& p : peers_) {
        const bool ours = p->handshake.localIndex == receiver ||
                          (p->current && p->current->localIndex == receiver) ||
                          (p->next && p->next->localIndex == receiver);
        if (ours) {
            p->cookies.consumeReply(m, now_);
            return;
        }
    }
}

void Device::receiveData(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from) {
    const std::uint32_t receiver = getU32(m.data() + data::receiver);
    Peer* peer = nullptr;
    const std::shared_ptr<Keypair>* kp = nullptr;
    for (auto& p : peers_) {
        for (const std::shared_ptr<Keypair>* candidate : {&p->current, &p->next, &p->previous}) {
            if (*candidate && (*candidate)->localIndex == receiver) {
                peer = p.get();
                kp = candidate;
            }
        }
    }
    if (!kp) {
        return;
    }
    const TimePoint now = now_;
    if (now - (*kp)->created >= settings_.timers.rejectAfterTime) {
        return;
    }
    const std::uint64_t counter = getU64(m.data() + data::counter);
    if (counter >= ReplayWindow::kRejectAfterMessages) {
        return;
    }
    incoming_.push_back({*kp, peer, m, &from, counter, false});
}

void Device::openQueued() {
    if (incoming_.empty()) {
        return;
    }
    std::size_t bytes = 0;
    for (const Incoming& in : incoming_) {
        bytes += in.message.size();
    }
    lanes_.run(incoming_.size(), bytes, [this](std::size_t i, unsigned lane) {
        Incoming& in = incoming_[i];
        in.authentic = in.keypair->receiver(lane).open(
            in.message.data() + data::payload, in.counter, in.message.subspan(data::payload));
    });
    // Everything after the decryption goes in arrival order, one message after the other.
    // The queue is emptied first: if delivering throws, no view into the caller's buffers
    // outlives this call.
    std::vector<Incoming> finishing;
    finishing.swap(incoming_);
    for (const Incoming& in : finishing) {
        finishData(in);
    }
    finishing.clear();
    incoming_.swap(finishing);  // keeps the room for the next burst
}

void Device::finishData(const Incoming& in) {
    if (!in.authentic) {
        return;
    }
    // No key is retired between a message's lookup and here: only handshake messages retire
    // keys, and the messages queued before one are finished before it is handled. Confirming
    // the next keys below retires none either, as `previous` is always empty while `next` is
    // set.
    Peer* peer = in.peer;
    Keypair* kp = in.keypair.get();
    if (!kp->replay.accept(in.counter)) {
        return;
    }
    const std::size_t plainSize = in.message.size() - data::payload - kTagSize;
    const TimePoint now = now_;
    const TimerSettings& t = settings_.timers;

    if (kp == peer->next.get()) {
        peer->previous = std::move(peer->current);
        peer->current = std::move(peer->next);
        peer->timers.handshakeComplete();
        flushStaged(*peer);
    }
    peer->endpoint = *in.from;
    peer->timers.anyAuthenticatedPacketReceived();
    peer->timers.anyAuthenticatedPacketTraversal(peer->settings.persistentKeepalive, now);
    if (kp->initiator && !peer->sentLastMinuteHandshake &&
        now - kp->created >= t.rejectAfterTime - t.keepaliveTimeout - t.rekeyTimeout) {
        peer->sentLastMinuteHandshake = true;
        initiateHandshake(*peer, false);
    }
    if (plainSize == 0) {
        return;  // a keep-alive
    }
    peer->timers.dataReceived(t, now);
    deliverInner(*peer,
                 std::span<const std::uint8_t>(in.message.data() + data::payload, plainSize));
}

void Device::deliverInner(Peer& peer, std::span<const std::uint8_t> plain) {
    const auto header = innerHeader(plain);
    // Cryptokey routing: a peer may only speak for the addresses it was given.
    if (!header || peerFor(header->source) != &peer) {
        return;
    }
    peer.receivedBytes += header->length;
    inner_(plain.first(header->length));
}

}  // namespace vamu::awg
