// The AmneziaWG device: WireGuard peers with their handshakes, keys and timers, behind the
// obfuscation layer. It knows neither sockets nor the inner stack: the outer side is a
// Transport, the inner side a callback, and time comes from an injectable clock, so two
// devices can talk to each other inside one test.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "windows-awg/device/cookie.h"
#include "windows-awg/device/crypto_lanes.h"
#include "windows-awg/device/obfuscation.h"
#include "windows-awg/device/timers.h"
#include "windows-awg/settings.h"

namespace vamu::awg {

struct OutgoingDatagram {
    asio::ip::udp::endpoint to;
    std::span<const std::uint8_t> bytes;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual void send(const asio::ip::udp::endpoint& to,
                      std::span<const std::uint8_t> datagram) = 0;
    // Datagrams sent since the last flush may wait in a batch until this call; whoever
    // drives the device calls it once a burst of input has been handled.
    virtual void flush() {}
    // Datagrams in the caller's memory, after everything sent before them. A transport that
    // can send straight from there does so at once instead of copying them into its batch.
    virtual void sendBurst(std::span<const OutgoingDatagram> burst) {
        for (const OutgoingDatagram& d : burst) {
            send(d.to, d.bytes);
        }
    }
};

// An inner IP packet that arrived through the tunnel.
using InnerSink = std::function<void(std::span<const std::uint8_t>)>;
// Inner packets handed over together, in order.
using InnerBurst = std::span<const std::span<const std::uint8_t>>;
// A datagram from the outer transport; the device may change its bytes in place.
struct OuterDatagram {
    std::span<std::uint8_t> bytes;
    asio::ip::udp::endpoint from;
};

struct DeviceOptions {
    std::size_t mtu = 1420;
    std::function<TimePoint()> now = [] { return Clock::now(); };
    // Handshake messages per second after which initiators must prove their address (mac2).
    unsigned underLoadAfter = 64;
    // Threads that seal and open the data messages of a burst side by side (see CryptoLanes).
    unsigned cryptoLanes = 1;
};

class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Peer {
    explicit Peer(const PeerSettings& s);
    PeerSettings settings;
    CookieGenerator cookies;
    Handshake handshake;
    // Shared with data messages still waiting for their seal or their opening, so that keys a
    // handshake retires stay valid until those are done.
    std::shared_ptr<Keypair> previous, current, next;
    std::deque<std::vector<std::uint8_t>> staged;
    PeerTimers timers;
    std::optional<asio::ip::udp::endpoint> endpoint;
    std::array<std::uint8_t, kTimestampSize> lastTimestamp{};
    std::optional<TimePoint> lastInitiationConsumed;
    bool sentLastMinuteHandshake = false;
    std::uint64_t receivedBytes = 0, sentBytes = 0;
};

class Device {
public:
    Device(Transport& transport, InnerSink inner, DeviceOptions options = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // One set operation; throws SettingsError with the device's own text.
    void configure(std::string_view settings);
    // Throws DeviceError when the device cannot run (no private key).
    void up();
    // Wipes every key; the device drops everything afterwards.
    void close();
    bool isUp() const { return up_; }

    // A burst is handled in order, as its packets one by one would be; only the encryption of
    // its data messages is shared among the crypto lanes.
    void sendInner(InnerBurst burst);
    void sendInner(std::span<const std::uint8_t> ipPacket) { sendInner(InnerBurst(&ipPacket, 1)); }
    void receiveOuter(std::span<const OuterDatagram> burst);
    void receiveOuter(std::span<std::uint8_t> datagram, const asio::ip::udp::endpoint& from) {
        const OuterDatagram one{datagram, from};
        receiveOuter(std::span(&one, 1));
    }
    // Runs the timers that are due; call it often (a tenth of a second is plenty).
    void tick();

    const Key& publicKey() const { return identity_.publicKey; }
    std::size_t peerCount() const { return peers_.size(); }
    const Peer& peer(std::size_t i) const { return *peers_[i]; }
    std::size_t mtu() const { return options_.mtu; }
    std::uint16_t listenPort() const { return settings_.listenPort; }

private:
    // A data message waiting for its seal; its bytes are in outgoingLines_.
    struct Outgoing {
        std::shared_ptr<Keypair> keypair;
        asio::ip::udp::endpoint to;
        std::size_t at, length, plainSize;
        std::uint64_t counter;
    };
    // A data message waiting to be opened, in the buffer it arrived in.
    struct Incoming {
        std::shared_ptr<Keypair> keypair;
        Peer* peer;
        std::span<std::uint8_t> message;
        const asio::ip::udp::endpoint* from;
        std::uint64_t counter;
        bool authentic;
    };

    void dropQueued();

    // send.cpp
    void sendOneInner(std::span<const std::uint8_t> ip);
    Peer* peerFor(const asio::ip::address& inner);
    void initiateHandshake(Peer& peer, bool retry);
    void sendKeepalive(Peer& peer);
    void flushStaged(Peer& peer);
    // Queues the message; it is sealed and sent with the rest of its burst by sealQueued.
    void sendData(Peer& peer, const std::shared_ptr<Keypair>& kp,
                  std::span<const std::uint8_t> payload);
    void sealQueued();
    void sendResponse(Peer& peer);
    void sendMessage(Peer& peer, MessageKind kind, std::span<const std::uint8_t> message);
    // After the data messages queued before it.
    void sendRaw(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram);
    void transmit(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram);
    bool usable(const Keypair* kp, TimePoint now) const;
    std::uint32_t freshIndex();

    // receive.cpp
    void receiveInitiation(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from);
    void receiveResponse(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from);
    void receiveCookieReply(std::span<std::uint8_t> m);
    // Queues the message; openQueued opens it with the rest of its burst, then finishes each.
    void receiveData(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from);
    void openQueued();
    void finishData(const Incoming& in);
    bool underLoad(std::span<const std::uint8_t> m, std::size_t macOffset,
                   const asio::ip::udp::endpoint& from, std::uint32_t senderIndex);
    void deliverInner(Peer& peer, std::span<const std::uint8_t> plain);

    Transport& transport_;
    InnerSink inner_;
    DeviceOptions options_;
    // Read once when a call from outside begins (a burst, a tick, up), and used by everything
    // that call does: one clock reading per burst, not several per packet.
    TimePoint now_{};
    DeviceSettings settings_;
    Identity identity_;
    Obfuscation obfuscation_;
    std::unique_ptr<CookieChecker> cookieChecker_;
    std::vector<std::unique_ptr<Peer>> peers_;
    bool up_ = false;
    std::uint64_t datagramsSent_ = 0;
    std::vector<Outgoing> outgoing_;
    // Whole cache lines, so that a message can start one. Grows to the largest burst and
    // stays: its bytes are written before they are read, and zeroing the room again at every
    // burst would cost about as much as the copy.
    struct alignas(64) CacheLine {
        std::uint8_t bytes[64];
    };
    std::vector<CacheLine> outgoingLines_;
    std::size_t outgoingUsed_ = 0;
    std::uint8_t* outgoingBytes() { return reinterpret_cast<std::uint8_t*>(outgoingLines_.data()); }
    std::vector<OutgoingDatagram> sending_;
    std::vector<Incoming> incoming_;
    CryptoLanes lanes_;
    TimePoint loadWindowStart_{};
    unsigned loadWindowCount_ = 0;
};

}  // namespace vamu::awg
