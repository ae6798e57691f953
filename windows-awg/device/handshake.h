// The Noise_IKpsk2 handshake of WireGuard: building and reading initiation and response
// messages, and deriving the transport keys once both are done.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "windows-awg/device/crypto.h"
#include "windows-awg/device/messages.h"
#include "windows-awg/device/replay.h"

namespace vamu::awg {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

struct Identity {
    Key privateKey{};
    Key publicKey{};
    ~Identity() { wipe(privateKey); }
};

// The handshake state one peer carries between its two messages.
struct Handshake {
    enum class State { none, initiationCreated, initiationConsumed };
    State state = State::none;
    Hash chainKey{};
    Hash hash{};
    Key localEphemeral{};
    Key remoteEphemeral{};
    std::uint32_t localIndex = 0;
    std::uint32_t remoteIndex = 0;
    void clear();
    ~Handshake() { clear(); }
};

// The session keys one handshake made. Every crypto lane of the device seals and opens with
// cipher contexts of its own, all under the same two keys. A lane makes its contexts the
// first time it needs them, on its own thread, so that they do not sit side by side with
// another lane's, which each packet writes to, as contexts made one after the other by one
// thread would.
struct Keypair {
    Keypair(const Key& sendKey, const Key& receiveKey, unsigned lanes = 1);
    ~Keypair();
    Keypair(const Keypair&) = delete;
    Keypair& operator=(const Keypair&) = delete;
    // Only from lane `lane`'s thread while a burst runs.
    PacketSealer& sender(unsigned lane = 0);
    PacketOpener& receiver(unsigned lane = 0);
    std::uint64_t sendCounter = 0;
    ReplayWindow replay;
    std::uint32_t localIndex = 0;
    std::uint32_t remoteIndex = 0;
    bool initiator = false;
    TimePoint created{};

private:
    Key sendKey_, receiveKey_;
    std::vector<std::unique_ptr<PacketSealer>> senders_;
    std::vector<std::unique_ptr<PacketOpener>> receivers_;
};

using InitiationMessage = std::array<std::uint8_t, kInitiationSize>;
using ResponseMessage = std::array<std::uint8_t, kResponseSize>;

// What an initiation tells before the responder knows which peer sent it.
struct ConsumedInitiation {
    Key remoteStatic{};
    std::array<std::uint8_t, kTimestampSize> timestamp{};
    Handshake handshake;
};

// Fills everything but mac1 and mac2; header is the value of the first four bytes.
InitiationMessage createInitiation(Handshake& hs, const Identity& self, const Key& remoteStatic,
                                   std::uint32_t header, std::uint32_t localIndex);
std::optional<ConsumedInitiation> consumeInitiation(const Identity& self,
                                                    std::span<const std::uint8_t> message);
ResponseMessage createResponse(Handshake& hs, const Key& remoteStatic, const Key& psk,
                               std::uint32_t header, std::uint32_t localIndex);
bool consumeResponse(Handshake& hs, const Identity& self, const Key& psk,
                     std::span<const std::uint8_t> message);
// Ends the handshake: both sides derive the same pair, swapped.
std::unique_ptr<Keypair> deriveKeypair(Handshake& hs, bool initiator, TimePoint now,
                                       unsigned lanes = 1);

}  // namespace vamu::awg
