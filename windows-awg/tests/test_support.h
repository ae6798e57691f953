// Two devices joined by an in-memory wire, a hand-turned clock and small packet builders.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "windows-awg/device/device.h"

namespace vamu::awg::testing {

std::string hex(Bytes b);

struct Datagram {
    asio::ip::udp::endpoint to;
    std::vector<std::uint8_t> bytes;
};

class RecordingTransport : public Transport {
public:
    void send(const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> d) override {
        if (failNext) {
            failNext = false;
            throw std::runtime_error("the socket is gone");
        }
        outbox.push_back({to, {d.begin(), d.end()}});
    }
    std::deque<Datagram> outbox;
    bool failNext = false;  // the next send throws, as a transport may
};

// An IPv4 packet from source to destination with the payload after a 20-byte header.
std::vector<std::uint8_t> ipv4Packet(const std::string& source, const std::string& destination,
                                     const std::string& payload);

// Checksums of hand-made IPv4 or IPv6 TCP packets, computed apart from the code under test: a
// plain sum of 16-bit words, and the fields it fills in or checks.
std::uint32_t wordSum(const std::uint8_t* p, std::size_t n, std::uint32_t sum = 0);
std::uint16_t foldSum(std::uint32_t sum);
// The pseudo-header's part of the TCP checksum, for the packet's own length.
std::uint32_t tcpPseudoHeaderSum(const std::vector<std::uint8_t>& ip);
bool tcpChecksumValid(const std::vector<std::uint8_t>& ip);
// The TCP checksum, and for IPv4 the header's first.
void setChecksums(std::vector<std::uint8_t>& ip);

struct ManualClock {
    TimePoint now = TimePoint(std::chrono::hours(1000));
    void advance(Clock::duration d) { now += d; }
};

// A client ("a", 10.0.0.2) and a server ("b", 10.0.0.1) that know each other.
struct DevicePair {
    explicit DevicePair(const std::string& extraA = "", const std::string& extraB = "",
                        DeviceOptions optionsB = {}, DeviceOptions optionsA = {});
    // Delivers queued datagrams both ways until the wire is quiet; the tap may look at or
    // change each one and returns false to drop it.
    void pump(const std::function<bool(bool fromA, Datagram&)>& tap = {});
    // What one device has sent and nobody received yet, taken off its wire.
    std::vector<Datagram> take(bool fromA);
    // Hands the datagrams to b (toB) or to a, from the other's endpoint: all of them as one
    // burst, or one call each.
    void deliver(bool toB, std::vector<Datagram> datagrams, bool asBurst = true);
    void tickBoth() {
        a->tick();
        b->tick();
    }

    ManualClock clock;
    KeyPairX25519 keysA = generateKeyPair(), keysB = generateKeyPair();
    asio::ip::udp::endpoint endpointA{asio::ip::make_address("192.0.2.2"), 40000};
    asio::ip::udp::endpoint endpointB{asio::ip::make_address("192.0.2.1"), 51820};
    RecordingTransport wireA, wireB;
    std::vector<std::vector<std::uint8_t>> innerA, innerB;
    std::unique_ptr<Device> a, b;
    std::size_t datagramsAtoB = 0, datagramsBtoA = 0;
};

}  // namespace vamu::awg::testing
