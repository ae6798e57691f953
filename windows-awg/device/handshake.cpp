/*
 * Runs both sides of the WireGuard handshake and turns the outcome into a pair of transport keys.
 * Both ends feed the same values in the same order into a running hash and a chain key, so an
 * encrypted field opens only if everything before it matched. The initiator calls createInitiation
 * and then consumeResponse; the responder calls consumeInitiation and then createResponse. Either
 * side finishes with deriveKeypair, which uses the handshake up. The MAC fields and the check of
 * the timestamp against earlier ones are left to the caller.
 */
#include "windows-awg/device/handshake.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vamu::awg {
namespace {

constexpr std::string_view kConstruction = "Noise_IKpsk2_25519_ChaChaPoly_BLAKE2s";
constexpr std::string_view kIdentifier = "WireGuard v1 zx2c4 Jason@zx2c4.com";

Bytes text(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Computed at the first call rather than at program start, because initCrypto() has to run before
// any hashing.
const Hash& initialChainKey() {
    static const Hash c = hash({text(kConstruction)});
    return c;
}

const Hash& initialHash() {
    static const Hash h = hash({initialChainKey(), text(kIdentifier)});
    return h;
}

void mixHash(Hash& h, Bytes data) {
    h = hash({h, data});
}

// Replaces the chain key with one derived from it and the input. The output goes to a local first,
// so it never overlaps the key being read.
void mixKey(Hash& chainKey, Bytes input) {
    Hash next{};
    kdf1(next, chainKey, input);
    chainKey = next;
    wipe(next);
}

// Mixes a DH result into the chain key and returns the derived encryption key.
bool mixDh(Hash& chainKey, Key& key, const Key& privateKey, const Key& publicKey) {
    Key shared{};
    // On failure neither the chain key nor the output key has been touched.
    if (!dh(shared, privateKey, publicKey)) {
        return false;
    }
    Hash next{}, k{};
    kdf2(next, k, chainKey, shared);
    chainKey = next;
    std::memcpy(key.data(), k.data(), kKeySize);
    wipe(shared);
    wipe(next);
    wipe(k);
    return true;
}

}  // namespace

// Wipes the secrets and the hash but leaves both indexes as they are.
void Handshake::clear() {
    wipe(chainKey);
    wipe(hash);
    wipe(localEphemeral);
    wipe(remoteEphemeral);
    state = State::none;
}

// Builds the first message and leaves in hs what consumeResponse needs later. Whatever handshake
// hs held before is lost, so a response to an earlier initiation no longer matches.
InitiationMessage createInitiation(Handshake& hs, const Identity& self, const Key& remoteStatic,
                                   std::uint32_t header, std::uint32_t localIndex) {
    InitiationMessage m{};
    hs.clear();
    hs.chainKey = initialChainKey();
    hs.hash = initialHash();
    // Binds the message to one responder, which starts its own hash with its public key.
    mixHash(hs.hash, remoteStatic);

    const KeyPairX25519 ephemeral = generateKeyPair();
    hs.localEphemeral = ephemeral.privateKey;
    putU32(m.data(), header);
    putU32(m.data() + initiation::sender, localIndex);
    std::memcpy(m.data() + initiation::ephemeral, ephemeral.publicKey.data(), kKeySize);
    mixKey(hs.chainKey, ephemeral.publicKey);
    mixHash(hs.hash, ephemeral.publicKey);

    Key key{};
    mixDh(hs.chainKey, key, hs.localEphemeral, remoteStatic);
    aeadSeal(m.data() + initiation::encryptedStatic, key, 0, self.publicKey, hs.hash);
    // The ciphertext is hashed, not the plaintext: 32 bytes of key plus a 16-byte tag, 48 in all.
    // The responder must hash the same bytes after opening them.
    mixHash(hs.hash, Bytes(m.data() + initiation::encryptedStatic, kKeySize + kTagSize));

    mixDh(hs.chainKey, key, self.privateKey, remoteStatic);
    const auto timestamp = tai64nNow();
    aeadSeal(m.data() + initiation::encryptedTimestamp, key, 0, timestamp, hs.hash);
    mixHash(hs.hash, Bytes(m.data() + initiation::encryptedTimestamp, kTimestampSize + kTagSize));
    wipe(key);

    hs.localIndex = localIndex;
    hs.state = Handshake::State::initiationCreated;
    return m;
}

// Works only on a fresh handshake that it returns, since the sender is unknown until its static
// key has been decrypted. The caller still has to match remoteStatic to a peer and judge the
// timestamp before answering.
std::optional<ConsumedInitiation> consumeInitiation(const Identity& self,
                                                    std::span<const std::uint8_t> m) {
    if (m.size() != kInitiationSize) {
        return std::nullopt;
    }
    ConsumedInitiation out;
    Handshake& hs = out.handshake;
    hs.chainKey = initialChainKey();
    hs.hash = initialHash();
    mixHash(hs.hash, self.publicKey);

    std::memcpy(hs.remoteEphemeral.data(), m.data() + initiation::ephemeral, kKeySize);
    mixKey(hs.chainKey, hs.remoteEphemeral);
    mixHash(hs.hash, hs.remoteEphemeral);

    Key key{};
    // The same secret the initiator got from its ephemeral private key and our static public key.
    if (!mixDh(hs.chainKey, key, self.privateKey, hs.remoteEphemeral)) {
        return std::nullopt;
    }
    if (!aeadOpen(out.remoteStatic.data(), key, 0,
                  m.subspan(initiation::encryptedStatic, kKeySize + kTagSize), hs.hash)) {
        return std::nullopt;
    }
    mixHash(hs.hash, m.subspan(initiation::encryptedStatic, kKeySize + kTagSize));

    // This secret needs one of the two static private keys, so a timestamp that opens under it
    // shows that the sender owns the static key it claimed.
    if (!mixDh(hs.chainKey, key, self.privateKey, out.remoteStatic)) {
        return std::nullopt;
    }
    // Counter 0 can be used again because mixDh has just replaced the key.
    if (!aeadOpen(out.timestamp.data(), key, 0,
                  m.subspan(initiation::encryptedTimestamp, kTimestampSize + kTagSize), hs.hash)) {
        return std::nullopt;
    }
    mixHash(hs.hash, m.subspan(initiation::encryptedTimestamp, kTimestampSize + kTagSize));
    wipe(key);

    hs.remoteIndex = getU32(m.data() + initiation::sender);
    hs.state = Handshake::State::initiationConsumed;
    return out;
}

// Expects hs as consumeInitiation left it: the chain key, hash, remote ephemeral and remote index
// all carry over from there.
ResponseMessage createResponse(Handshake& hs, const Key& remoteStatic, const Key& psk,
                               std::uint32_t header, std::uint32_t localIndex) {
    ResponseMessage m{};
    putU32(m.data(), header);
    putU32(m.data() + response::sender, localIndex);
    putU32(m.data() + response::receiver, hs.remoteIndex);

    const KeyPairX25519 ephemeral = generateKeyPair();
    hs.localEphemeral = ephemeral.privateKey;
    std::memcpy(m.data() + response::ephemeral, ephemeral.publicKey.data(), kKeySize);
    mixKey(hs.chainKey, ephemeral.publicKey);
    mixHash(hs.hash, ephemeral.publicKey);

    // These two exchanges only advance the chain key; the key that encrypts comes from the
    // pre-shared key step below.
    Key unused{};
    mixDh(hs.chainKey, unused, hs.localEphemeral, hs.remoteEphemeral);
    mixDh(hs.chainKey, unused, hs.localEphemeral, remoteStatic);
    wipe(unused);

    Hash next{}, tau{}, k{};
    kdf3(next, tau, k, hs.chainKey, psk);
    hs.chainKey = next;
    mixHash(hs.hash, tau);
    Key key{};
    std::memcpy(key.data(), k.data(), kKeySize);
    // With an empty plaintext the output is just the 16-byte tag, which proves that the responder
    // reached the same chain key and hash.
    aeadSeal(m.data() + response::encryptedNothing, key, 0, {}, hs.hash);
    mixHash(hs.hash, Bytes(m.data() + response::encryptedNothing, kTagSize));
    wipe(next);
    wipe(tau);
    wipe(k);
    wipe(key);

    hs.localIndex = localIndex;
    return m;
}

bool consumeResponse(Handshake& hs, const Identity& self, const Key& psk,
                     std::span<const std::uint8_t> m) {
    // Only a handshake waiting for its answer may take one. The state does not change here;
    // deriveKeypair resets it, after which a repeated response is refused.
    if (m.size() != kResponseSize || hs.state != Handshake::State::initiationCreated) {
        return false;
    }
    // Work on copies: a forged response must leave the pending handshake usable.
    Hash chainKey = hs.chainKey, h = hs.hash;
    Key remoteEphemeral{};
    std::memcpy(remoteEphemeral.data(), m.data() + response::ephemeral, kKeySize);
    mixKey(chainKey, remoteEphemeral);
    mixHash(h, remoteEphemeral);

    Key unused{};
    // Same order as in createResponse, with the private and public halves swapped; another order
    // would give a different chain key.
    bool ok = mixDh(chainKey, unused, hs.localEphemeral, remoteEphemeral) &&
              mixDh(chainKey, unused, self.privateKey, remoteEphemeral);
    Hash next{}, tau{}, k{};
    if (ok) {
        kdf3(next, tau, k, chainKey, psk);
        mixHash(h, tau);
        Key key{};
        std::memcpy(key.data(), k.data(), kKeySize);
        // The field is 16 bytes, all tag, so no plaintext is written; the array only provides a
        // valid pointer.
        std::uint8_t nothing[1];
        ok = aeadOpen(nothing, key, 0, m.subspan(response::encryptedNothing, kTagSize), h);
        mixHash(h, m.subspan(response::encryptedNothing, kTagSize));
        wipe(key);
    }
    // The tag has verified, so the copies may now replace the pending state.
    if (ok) {
        hs.chainKey = next;
        hs.hash = h;
        hs.remoteEphemeral = remoteEphemeral;
        hs.remoteIndex = getU32(m.data() + response::sender);
    }
    wipe(chainKey);
    wipe(next);
    wipe(tau);
    wipe(k);
    wipe(unused);
    return ok;
}

// Makes room for at least one lane, even when lanes is 0, and sets up the ciphers of lane 0 at
// once. Other lanes get theirs on first use, so small bursts handled by the caller alone never pay
// for them.
Keypair::Keypair(const Key& sendKey, const Key& receiveKey, unsigned lanes)
    : sendKey_(sendKey),
      receiveKey_(receiveKey),
      senders_(std::max(lanes, 1u)),
      receivers_(std::max(lanes, 1u)) {
    senders_[0] = std::make_unique<PacketSealer>(sendKey_);
    receivers_[0] = std::make_unique<PacketOpener>(receiveKey_);
}

Keypair::~Keypair() {
    wipe(sendKey_);
    wipe(receiveKey_);
}

// lane must be below the count given to the constructor. No lock is needed while each lane asks
// only for its own slot, since the vector never changes size.
PacketSealer& Keypair::sender(unsigned lane) {
    if (!senders_[lane]) {
        senders_[lane] = std::make_unique<PacketSealer>(sendKey_);
    }
    return *senders_[lane];
}

PacketOpener& Keypair::receiver(unsigned lane) {
    if (!receivers_[lane]) {
        receivers_[lane] = std::make_unique<PacketOpener>(receiveKey_);
    }
    return *receivers_[lane];
}

// Call once the response has been created or consumed. The handshake is cleared at the end, so the
// same chain key cannot yield a second keypair.
std::unique_ptr<Keypair> deriveKeypair(Handshake& hs, bool initiator, TimePoint now,
                                       unsigned lanes) {
    Hash first{}, second{};
    kdf2(first, second, hs.chainKey, {});
    // The ends take the two keys in opposite order: the initiator sends with first, and the
    // responder receives with it.
    auto out = initiator ? std::make_unique<Keypair>(first, second, lanes)
                         : std::make_unique<Keypair>(second, first, lanes);
    out->initiator = initiator;
    out->localIndex = hs.localIndex;
    out->remoteIndex = hs.remoteIndex;
    out->created = now;
    wipe(first);
    wipe(second);
    hs.clear();
    return out;
}

}  // namespace vamu::awg
