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
#include "windows-awg/device/obfuscation.h"
#include "windows-awg/device/timers.h"
#include "windows-awg/settings.h"

namespace vamu::awg {

class Transport {
public:
    virtual ~Transport() = default;
    virtual void send(const asio::ip::udp::endpoint& to,
                      std::span<const std::uint8_t> datagram) = 0;
    // Datagrams sent since the last flush may wait in a batch until this call; whoever
    // drives the device calls it once a burst of input has been handled.
    virtual void flush() {}
};

// An inner IP packet that arrived through the tunnel.
using InnerSink = std::function<void(std::span<const std::uint8_t>)>;

struct DeviceOptions {
    std::size_t mtu = 1420;
    std::function<TimePoint()> now = [] { return Clock::now(); };
    // Handshake messages per second after which initiators must prove their address (mac2).
    unsigned underLoadAfter = 64;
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
    std::unique_ptr<Keypair> previous, current, next;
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

    void sendInner(std::span<const std::uint8_t> ipPacket);
    void receiveOuter(std::span<std::uint8_t> datagram, const asio::ip::udp::endpoint& from);
    // Runs the timers that are due; call it often (a tenth of a second is plenty).
    void tick();

    const Key& publicKey() const { return identity_.publicKey; }
    std::size_t peerCount() const { return peers_.size(); }
    const Peer& peer(std::size_t i) const { return *peers_[i]; }
    std::size_t mtu() const { return options_.mtu; }
    std::uint16_t listenPort() const { return settings_.listenPort; }

private:
    // send.cpp
    Peer* peerFor(const asio::ip::address& inner);
    void initiateHandshake(Peer& peer, bool retry);
    void sendKeepalive(Peer& peer);
    void flushStaged(Peer& peer);
    void sendData(Peer& peer, Keypair& kp, std::span<const std::uint8_t> payload);
    void sendResponse(Peer& peer);
    void sendMessage(Peer& peer, MessageKind kind, std::span<const std::uint8_t> message);
    void sendRaw(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> datagram);
    bool usable(const Keypair* kp, TimePoint now) const;
    std::uint32_t freshIndex();

    // receive.cpp
    void receiveInitiation(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from);
    void receiveResponse(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from);
    void receiveCookieReply(std::span<std::uint8_t> m);
    void receiveData(std::span<std::uint8_t> m, const asio::ip::udp::endpoint& from);
    bool underLoad(std::span<const std::uint8_t> m, std::size_t macOffset,
                   const asio::ip::udp::endpoint& from, std::uint32_t senderIndex);
    void deliverInner(Peer& peer, std::span<const std::uint8_t> plain);

    Transport& transport_;
    InnerSink inner_;
    DeviceOptions options_;
    DeviceSettings settings_;
    Identity identity_;
    Obfuscation obfuscation_;
    std::unique_ptr<CookieChecker> cookieChecker_;
    std::vector<std::unique_ptr<Peer>> peers_;
    bool up_ = false;
    std::uint64_t datagramsSent_ = 0;
    std::vector<std::uint8_t> dataScratch_;
    TimePoint loadWindowStart_{};
    unsigned loadWindowCount_ = 0;
};

}  // namespace vamu::awg
