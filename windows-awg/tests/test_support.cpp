/*
 * Builds raw IP packets, computes their checksums independently of the devices, and joins two
 * devices through in-memory queues. What a device sends lands in its own wire's outbox and goes no
 * further until pump delivers it, or take removes it and deliver hands it over, so a test decides
 * order, loss and batching. Inner packets a device outputs collect in innerA or innerB, and both
 * devices read the one manual clock. The checksum helpers chain: wordSum gives a raw sum, which
 * may seed another wordSum, and foldSum reduces the result to 16 bits.
 */
#include "windows-awg/tests/test_support.h"

#include <cstring>
#include <iterator>

namespace vamu::awg::testing {

std::string hex(Bytes b) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t c : b) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

namespace {

bool isV4(const std::vector<std::uint8_t>& ip) {
    return (ip[0] >> 4) == 4;
}

// The IPv4 header length is counted in 4-byte words: a first byte of 0x45 gives 5 * 4 = 20. For
// IPv6 the TCP header must directly follow the fixed 40-byte header, without extension headers.
std::size_t tcpStart(const std::vector<std::uint8_t>& ip) {
    return isV4(ip) ? std::size_t(ip[0] & 15) * 4 : 40;
}

void put16At(std::vector<std::uint8_t>& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v >> 8);
    p[at + 1] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::uint32_t wordSum(const std::uint8_t* p, std::size_t n, std::uint32_t sum) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        sum += std::uint32_t(p[i] << 8 | p[i + 1]);
    }
    // An odd last byte counts as the high half of a word padded with zero, so when sums are
    // chained only the final range may have odd length.
    if (n & 1) {
        sum += std::uint32_t(p[n - 1] << 8);
    }
    return sum;
}

std::uint16_t foldSum(std::uint32_t sum) {
    // One round may carry again: 0x1ffff becomes 0x10000, then 1.
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(sum);
}

std::uint32_t tcpPseudoHeaderSum(const std::vector<std::uint8_t>& ip) {
    // The sum starts from the TCP protocol number, 6, plus the length of TCP header and data: a
    // 60-byte packet with a 20-byte header gives 46.
    const std::uint32_t length = 6 + std::uint32_t(ip.size() - tcpStart(ip));
    return isV4(ip) ? wordSum(ip.data() + 12, 8, length) : wordSum(ip.data() + 8, 32, length);
}

bool tcpChecksumValid(const std::vector<std::uint8_t>& ip) {
    const std::size_t at = tcpStart(ip);
    // The stored checksum is part of the sum and is the complement of the rest, so an intact
    // packet folds to 0xffff.
    return foldSum(wordSum(ip.data() + at, ip.size() - at, tcpPseudoHeaderSum(ip))) == 0xffff;
}

void setChecksums(std::vector<std::uint8_t>& ip) {
    if (isV4(ip)) {
        // The field lies inside the summed range, so it must be zero before the sum is taken.
        put16At(ip, 10, 0);
        put16At(ip, 10, static_cast<std::uint16_t>(~foldSum(wordSum(ip.data(), tcpStart(ip)))));
    }
    const std::size_t at = tcpStart(ip);
    put16At(ip, at + 16, 0);
    put16At(ip, at + 16,
            static_cast<std::uint16_t>(
                ~foldSum(wordSum(ip.data() + at, ip.size() - at, tcpPseudoHeaderSum(ip)))));
}

std::vector<std::uint8_t> ipv4Packet(const std::string& source, const std::string& destination,
                                     const std::string& payload) {
    std::vector<std::uint8_t> p(20 + payload.size());
    // Version 4 with a header of five words; below, protocol 17 is UDP. The header checksum stays
    // zero and the payload starts right after the IP header, with no UDP header added.
    p[0] = 0x45;
    p[2] = static_cast<std::uint8_t>(p.size() >> 8);
    p[3] = static_cast<std::uint8_t>(p.size());
    p[8] = 64;
    p[9] = 17;
    const auto s = asio::ip::make_address_v4(source).to_bytes();
    const auto d = asio::ip::make_address_v4(destination).to_bytes();
    std::memcpy(p.data() + 12, s.data(), 4);
    std::memcpy(p.data() + 16, d.data(), 4);
    std::memcpy(p.data() + 20, payload.data(), payload.size());
    return p;
}

DevicePair::DevicePair(const std::string& extraA, const std::string& extraB, DeviceOptions optionsB,
                       DeviceOptions optionsA) {
    initCrypto();
    // This replaces any clock the caller set. The callbacks here capture this, so the pair must
    // stay at its address while its devices live.
    optionsA.now = [this] { return clock.now; };
    optionsB.now = [this] { return clock.now; };
    a = std::make_unique<Device>(
        wireA, [this](std::span<const std::uint8_t> p) { innerA.emplace_back(p.begin(), p.end()); },
        optionsA);
    b = std::make_unique<Device>(
        wireB, [this](std::span<const std::uint8_t> p) { innerB.emplace_back(p.begin(), p.end()); },
        optionsB);
    // The extra settings go before the peer's public_key line and must end with their own newline.
    // Only a is given an endpoint for its peer.
    a->configure("private_key=" + hex(keysA.privateKey) + "\n" + extraA + "public_key=" +
                 hex(keysB.publicKey) + "\nendpoint=192.0.2.1:51820\nallowed_ip=0.0.0.0/0\n\n");
    b->configure("private_key=" + hex(keysB.privateKey) + "\nlisten_port=51820\n" + extraB +
                 "public_key=" + hex(keysA.publicKey) + "\nallowed_ip=10.0.0.2/32\n\n");
    a->up();
    b->up();
}

void DevicePair::pump(const std::function<bool(bool, Datagram&)>& tap) {
    while (!wireA.outbox.empty() || !wireB.outbox.empty()) {
        while (!wireA.outbox.empty()) {
            // Taken off the queue before delivery, since receiving may queue new datagrams. The
            // count includes those the tap drops.
            Datagram d = std::move(wireA.outbox.front());
            wireA.outbox.pop_front();
            ++datagramsAtoB;
            if (tap && !tap(true, d)) {
                continue;
            }
            if (d.to == endpointB) {
                b->receiveOuter(d.bytes, endpointA);
            }
        }
        while (!wireB.outbox.empty()) {
            Datagram d = std::move(wireB.outbox.front());
            wireB.outbox.pop_front();
            ++datagramsBtoA;
            if (tap && !tap(false, d)) {
                continue;
            }
            if (d.to == endpointA) {
                a->receiveOuter(d.bytes, endpointB);
            }
        }
    }
}

std::vector<Datagram> DevicePair::take(bool fromA) {
    RecordingTransport& wire = fromA ? wireA : wireB;
    std::vector<Datagram> taken(std::make_move_iterator(wire.outbox.begin()),
                                std::make_move_iterator(wire.outbox.end()));
    // Moving the elements out leaves emptied datagrams in the queue, so it is cleared.
    wire.outbox.clear();
    return taken;
}

void DevicePair::deliver(bool toB, std::vector<Datagram> datagrams, bool asBurst) {
    Device& to = toB ? *b : *a;
    const asio::ip::udp::endpoint& from = toB ? endpointA : endpointB;
    if (!asBurst) {
        for (Datagram& d : datagrams) {
            to.receiveOuter(d.bytes, from);
        }
        return;
    }
    std::vector<OuterDatagram> burst;
    for (Datagram& d : datagrams) {
        burst.push_back({d.bytes, from});
    }
    // Answers remain in the receiver's outbox until a later pump or take.
    to.receiveOuter(burst);
}

}  // namespace vamu::awg::testing
