#include "windows-awg/tests/test_support.h"

#include <cstring>

namespace awg::test {

std::string hex(Bytes b) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t c : b) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::vector<std::uint8_t> ipv4Packet(const std::string& source, const std::string& destination,
                                     const std::string& payload) {
    std::vector<std::uint8_t> p(20 + payload.size());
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

DevicePair::DevicePair(const std::string& extraA, const std::string& extraB,
                       DeviceOptions optionsB) {
    initCrypto();
    DeviceOptions optionsA;
    optionsA.now = [this] { return clock.now; };
    optionsB.now = [this] { return clock.now; };
    a = std::make_unique<Device>(
        wireA, [this](std::span<const std::uint8_t> p) { innerA.emplace_back(p.begin(), p.end()); },
        optionsA);
    b = std::make_unique<Device>(
        wireB, [this](std::span<const std::uint8_t> p) { innerB.emplace_back(p.begin(), p.end()); },
        optionsB);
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
            Datagram d = std::move(wireA.outbox.front());
            wireA.outbox.pop_front();
            ++datagramsAtoB;
            if (tap && !tap(true, d))
                continue;
            if (d.to == endpointB)
                b->receiveOuter(d.bytes, endpointA);
        }
        while (!wireB.outbox.empty()) {
            Datagram d = std::move(wireB.outbox.front());
            wireB.outbox.pop_front();
            ++datagramsBtoA;
            if (tap && !tap(false, d))
                continue;
            if (d.to == endpointA)
                a->receiveOuter(d.bytes, endpointB);
        }
    }
}

}  // namespace awg::test
