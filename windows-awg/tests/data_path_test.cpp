// The fast path's own pieces: the widened window scale of the stack's SYNs, and the hand-off
// of packets between the device's thread and the stack's.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cstring>
#include <thread>

#include "windows-awg/device/device.h"
#include "windows-awg/device/obfuscation.h"
#include "windows-awg/proxy/dialer.h"
#include "windows-awg/stack/lwip_stack.h"
#include "windows-awg/stack/lwip_tcp.h"
#include "windows-awg/stack/lwip_udp.h"
#include "windows-awg/stack/packet_handoff.h"
#include "windows-awg/stack/window_scale.h"
#include "windows-awg/tests/test_support.h"
#include "windows-awg/transport/datagram_slot.h"
#include "windows-awg/transport/outer_bind.h"

namespace vamu::awg::testing {
namespace {

using Packet = std::vector<std::uint8_t>;

// A TCP segment with the given flags and options, IPv4 or IPv6, checksum set.
Packet segment(bool v6, std::uint8_t flags, const Packet& options) {
    const std::size_t ipLength = v6 ? 40 : 20;
    Packet p(ipLength + 20 + options.size(), 0);
    if (v6) {
        p[0] = 0x60;
        p[6] = 6;
        p[23] = 2;  // source ::2, destination ::1
        p[39] = 1;
    } else {
        p[0] = 0x45;
        p[9] = 6;
        const std::uint8_t addresses[8] = {10, 0, 0, 2, 10, 0, 0, 1};
        std::memcpy(p.data() + 12, addresses, 8);
    }
    std::uint8_t* tcp = p.data() + ipLength;
    tcp[0] = 0xc3, tcp[1] = 0x50, tcp[3] = 80;  // ports 50000 -> 80
    tcp[12] = static_cast<std::uint8_t>((20 + options.size()) / 4 << 4);
    tcp[13] = flags;
    tcp[14] = 0xff, tcp[15] = 0xff;
    std::copy(options.begin(), options.end(), tcp + 20);
    setChecksums(p);
    return p;
}

const Packet kSynOptions = {2, 4, 0x05, 0x64, 1, 3, 3, 1, 4, 2, 0, 0};  // MSS, NOP, WS 1, SACK ok

TEST(WindowScale, SynsFromTheStackAnnounceTheWiderScale) {
    for (const bool v6 : {false, true}) {
        Packet p = segment(v6, 0x02, kSynOptions);
        ASSERT_TRUE(rewriteSynWindowScale(p, kReceiveWindowScale));
        EXPECT_EQ(p[(v6 ? 40 : 20) + 20 + 7], kReceiveWindowScale);
        EXPECT_TRUE(tcpChecksumValid(p)) << (v6 ? "IPv6" : "IPv4");
        // A second pass finds nothing left to change.
        EXPECT_FALSE(rewriteSynWindowScale(p, kReceiveWindowScale));
        EXPECT_TRUE(tcpChecksumValid(p));
    }
}

TEST(WindowScale, EveryOtherPacketIsLeftAlone) {
    Packet udp = segment(false, 0x02, kSynOptions);
    udp[9] = 17;
    Packet fragment = segment(false, 0x02, kSynOptions);
    fragment[7] = 1;
    Packet lyingOffset = segment(false, 0x02, kSynOptions);
    lyingOffset[20 + 12] = 0xf0;
    Packet truncated = segment(false, 0x02, kSynOptions);
    truncated.resize(30);
    const struct {
        const char* name;
        Packet packet;
    } cases[] = {
        {"syn-ack", segment(false, 0x12, kSynOptions)},
        {"ack", segment(false, 0x10, {})},
        {"syn without scale", segment(false, 0x02, {2, 4, 0x05, 0x64})},
        {"options end first", segment(false, 0x02, {0, 3, 3, 1})},
        {"option overruns", segment(false, 0x02, {1, 1, 3, 9})},
        {"zero-length option", segment(false, 0x02, {8, 0, 3, 1})},
        {"udp", udp},
        {"fragment", fragment},
        {"offset beyond the packet", lyingOffset},
        {"truncated", truncated},
    };
    for (const auto& c : cases) {
        Packet p = c.packet;
        EXPECT_FALSE(rewriteSynWindowScale(p, kReceiveWindowScale)) << c.name;
        EXPECT_EQ(p, c.packet) << c.name;
    }
}

TEST(WindowScale, TheStacksOwnSynIsRewrittenOnItsWayOut) {
    asio::io_context io;
    Stack stack(io, {asio::ip::make_address("10.0.0.2")}, 1420, asio::ip::make_address("1.1.1.1"));
    std::vector<Packet> out;
    stack.setOutput([&](std::span<const std::uint8_t> p) { out.emplace_back(p.begin(), p.end()); });
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            try {
                co_await TcpConnection::connect(
                    stack, asio::ip::make_address("10.0.0.1"), 80,
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
            } catch (const StreamError&) {
            }
        },
        asio::detached);
    // The SYN goes out as the connect starts; the connect's own deadline then ends it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.empty() && std::chrono::steady_clock::now() < limit) {
        io.restart();
        io.run_one_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(out.empty());
    const Packet& syn = out.front();
    ASSERT_EQ(syn[9], 6);
    const std::uint8_t* tcp = syn.data() + 20;
    ASSERT_EQ(tcp[13] & 0x12, 0x02);
    bool found = false;
    for (std::size_t at = 20; at < std::size_t(tcp[12] >> 4) * 4;) {
        if (tcp[at] == 1) {
            ++at;
            continue;
        }
        if (tcp[at] == 3) {
            EXPECT_EQ(tcp[at + 2], kReceiveWindowScale);
            found = true;
        }
        at += tcp[at + 1];
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(tcpChecksumValid(syn));
}

std::uint32_t getU32At(const Packet& p, std::size_t at) {
    return std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 |
           std::uint32_t(p[at + 2]) << 8 | p[at + 3];
}

void putU32At(Packet& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

// A segment from the server 10.0.0.1:80 to the stack's port, both checksums right.
Packet fromServer(std::uint16_t port, std::uint8_t flags, std::uint32_t seq, std::uint32_t ack,
                  const Packet& options, std::size_t payload) {
    Packet p = segment(false, flags, options);
    std::swap_ranges(p.begin() + 12, p.begin() + 16, p.begin() + 16);
    p[20] = 0, p[21] = 80;
    p[22] = static_cast<std::uint8_t>(port >> 8), p[23] = static_cast<std::uint8_t>(port);
    putU32At(p, 24, seq);
    putU32At(p, 28, ack);
    p.resize(p.size() + payload, 'd');
    p[2] = static_cast<std::uint8_t>(p.size() >> 8), p[3] = static_cast<std::uint8_t>(p.size());
    p[8] = 64;
    setChecksums(p);
    return p;
}

// A connection of the stack to 10.0.0.1:80, whose server the test plays by hand.
struct HandPlayedServer {
    asio::io_context io;
    Stack stack{io, {asio::ip::make_address("10.0.0.2")}, 1420, asio::ip::make_address("1.1.1.1")};
    std::vector<Packet> out;
    std::shared_ptr<TcpConnection> connection;
    std::uint16_t port = 0;
    std::uint32_t ours = 0, theirs = 5000;

    // Answers the stack's SYN with an MSS of 1380 and window scale 7.
    void open() {
        stack.setOutput(
            [this](std::span<const std::uint8_t> p) { out.emplace_back(p.begin(), p.end()); });
        asio::co_spawn(
            io,
            [this]() -> asio::awaitable<void> {
                connection = co_await TcpConnection::connect(
                    stack, asio::ip::make_address("10.0.0.1"), 80,
                    std::chrono::steady_clock::now() + std::chrono::seconds(5));
            },
            asio::detached);
        run();
        ASSERT_EQ(out.size(), 1u);
        port = static_cast<std::uint16_t>(out[0][20] << 8 | out[0][21]);
        ours = getU32At(out[0], 24) + 1;
        stack.input(fromServer(port, 0x12, theirs++, ours, {2, 4, 0x05, 0x64, 1, 3, 3, 7}, 0));
        run();
        ASSERT_TRUE(connection);
        out.clear();
    }
    // Runs what is ready until nothing is: the stack works on this loop alone and its timers do
    // not run here, so that is everything the last input caused.
    void run() {
        do {
            io.restart();
        } while (io.poll() > 0);
    }
    // The MSS that open() announces.
    static constexpr std::size_t kSegment = 1380;
    // Starts writing data, which must outlive the write: the data segments sent at once.
    std::vector<std::uint32_t> write(const std::vector<std::uint8_t>& data) {
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { co_await connection->writeAll(data); },
            asio::detached);
        run();
        return dataSent();
    }
    // Ends the burst the test played and runs what it caused: the data segments sent in answer.
    std::vector<std::uint32_t> endBurst() {
        stack.endOfBurst();
        run();
        return dataSent();
    }
    // Acknowledges full data segments as a receiver that answers every n-th one and the last,
    // then ends the burst: the data segments sent in answer.
    std::vector<std::uint32_t> acknowledgeRound(const std::vector<std::uint32_t>& round,
                                                std::size_t every) {
        for (std::size_t k = every - 1; k < round.size(); k += every) {
            acknowledge(round[k] + kSegment);
        }
        if (round.size() % every != 0) {
            acknowledge(round.back() + kSegment);
        }
        return endBurst();
    }
    void acknowledge(std::uint32_t ack) { stack.input(fromServer(port, 0x10, theirs, ack, {}, 0)); }
    // The acknowledgement numbers the stack sent since the last call.
    std::vector<std::uint32_t> acknowledgements() {
        std::vector<std::uint32_t> acked;
        for (const Packet& p : out) {
            if (p[33] & 0x10) {
                acked.push_back(getU32At(p, 28));
            }
        }
        out.clear();
        return acked;
    }
    // The sequence numbers of the data segments the stack sent since the last call.
    std::vector<std::uint32_t> dataSent() {
        std::vector<std::uint32_t> sequence;
        for (const Packet& p : out) {
            if (p.size() > 40) {
                sequence.push_back(getU32At(p, 24));
            }
        }
        out.clear();
        return sequence;
    }
};

// Within a burst the stack holds its acknowledgements back and sends one at the end that
// covers everything; a burst that runs long still gets some on the way.
TEST(StackAcknowledgements, OnePerBurstAndSomeWithinLongOnes) {
    HandPlayedServer server;
    ASSERT_NO_FATAL_FAILURE(server.open());
    std::uint32_t& theirs = server.theirs;
    for (int i = 0; i < 10; ++i, theirs += 1000) {
        server.stack.input(fromServer(server.port, 0x18, theirs, server.ours, {}, 1000));
    }
    EXPECT_TRUE(server.acknowledgements().empty());
    server.stack.endOfBurst();
    EXPECT_EQ(server.acknowledgements(), std::vector<std::uint32_t>{theirs});

    for (int i = 0; i < 100; ++i, theirs += 1000) {
        server.stack.input(fromServer(server.port, 0x18, theirs, server.ours, {}, 1000));
    }
    const auto within = server.acknowledgements();
    EXPECT_GE(within.size(), 2u);
    EXPECT_LE(within.size(), 10u);
    server.stack.endOfBurst();
    EXPECT_EQ(server.acknowledgements(), std::vector<std::uint32_t>{theirs});
    server.connection->close();
}

bool contains(const std::vector<std::uint32_t>& v, std::uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Two segments of one window are lost. Three duplicates resend the first; the
// acknowledgement of that one, which stops at the second hole, resends the second at once.
// The stack's timers do not run here, so no retransmission timeout can stand in for it.
TEST(StackLossRecovery, APartialAcknowledgementResendsTheNextHoleAtOnce) {
    HandPlayedServer server;
    ASSERT_NO_FATAL_FAILURE(server.open());
    constexpr std::size_t kSegment = HandPlayedServer::kSegment;
    const std::vector<std::uint8_t> data(60 * kSegment, 'u');
    // Slow start: each round acknowledged segment by segment, until a round is long enough.
    std::vector<std::uint32_t> round = server.write(data);
    for (int i = 0; i < 6 && round.size() < 10; ++i) {
        round = server.acknowledgeRound(round, 1);
    }
    ASSERT_GE(round.size(), 10u);

    // Segments 1 and 4 are lost: 0 is acknowledged, the others arrive out of order.
    server.acknowledge(round[1]);
    for (std::size_t i = 2; i < round.size(); ++i) {
        if (i != 4) {
            server.acknowledge(round[1]);
        }
    }
    EXPECT_TRUE(contains(server.endBurst(), round[1]));

    server.acknowledge(round[4]);
    EXPECT_TRUE(contains(server.endBurst(), round[4]));

    // Everything acknowledged as it comes: the stream goes on to its end.
    const std::uint32_t end = server.ours + static_cast<std::uint32_t>(data.size());
    std::uint32_t highest = round.back() + kSegment;
    std::vector<std::uint32_t> sent = server.dataSent();
    for (int i = 0; i < 100 && highest != end; ++i) {
        for (std::uint32_t seq : sent) {
            highest = std::max(highest, seq + std::uint32_t(kSegment));
        }
        server.acknowledge(highest);
        sent = server.endBurst();
    }
    EXPECT_EQ(highest, end);
    server.connection->close();
}

// Acknowledged every second segment, as a receiver does, the data in flight doubles each round
// trip until the send buffer, not the 64 KiB that lwIP's own build starts slow start's
// threshold at (past which it would grow by one segment a round).
TEST(StackSlowStart, RunsUpToTheWholeSendBuffer) {
    HandPlayedServer server;
    ASSERT_NO_FATAL_FAILURE(server.open());
    constexpr std::size_t kSegment = HandPlayedServer::kSegment;
    const std::vector<std::uint8_t> data(600 * kSegment, 'u');
    std::vector<std::uint32_t> round = server.write(data);
    std::size_t largest = 0;
    for (int i = 0; i < 8 && !round.empty(); ++i) {
        round = server.acknowledgeRound(round, 2);
        largest = std::max(largest, round.size());
    }
    EXPECT_GE(largest * kSegment, 160u * 1024);
    server.connection->close();
}

// A SYN to a closed port, from the given source to the stack at 10.0.0.2, checksums set.
Packet synFrom(const std::uint8_t (&source)[4]) {
    Packet p = fromServer(40000, 0x02, 1000, 0, {}, 0);
    std::memcpy(p.data() + 12, source, 4);
    setChecksums(p);
    return p;
}

// lwIP would hand packets for its own addresses to a thread that does not run, and abort:
// neither a client's destination nor a packet from the tunnel may lead there.
TEST(StackLocalAddresses, AreNeitherDialledNorAnswered) {
    asio::io_context io;
    Stack stack(io, {asio::ip::make_address("10.0.0.2"), asio::ip::make_address("fd00::2")}, 1420,
                asio::ip::make_address("1.1.1.1"));
    std::vector<Packet> out;
    stack.setOutput([&](std::span<const std::uint8_t> p) { out.emplace_back(p.begin(), p.end()); });
    Dialer dialer(stack);
    for (const char* local : {"10.0.0.2:53", "127.0.0.1:53", "127.1.2.3:53", "[::1]:53",
                              "[fd00::2]:53", "[::ffff:10.0.0.2]:53"}) {
        EXPECT_THROW(dialer.dialUdp(local), StreamError) << local;
    }
    std::string tcpFailure;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            try {
                co_await dialer.dialTcp("127.0.0.1:80", std::chrono::milliseconds(500));
            } catch (const StreamError& e) {
                tcpFailure = e.what();
            }
        },
        asio::detached);
    io.run();
    EXPECT_FALSE(tcpFailure.empty());
    EXPECT_TRUE(out.empty());

    stack.input(synFrom({10, 0, 0, 2}));
    stack.input(synFrom({127, 0, 0, 1}));
    EXPECT_TRUE(out.empty());
    // Elsewhere, the closed port answers with a reset, and datagrams leave.
    stack.input(synFrom({10, 0, 0, 1}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][33] & 0x04, 0x04);
    const std::uint8_t datagram[] = {1, 2, 3};
    dialer.dialUdp("10.0.0.1:53")->send(datagram);
    EXPECT_EQ(out.size(), 2u);
}

// A bulk stream's datagrams may leave as one segmented send; the receiver must still see
// each datagram as it was, the shorter last one included, and other destinations apart.
// Windows pins a slot of this size for every datagram in flight; the largest datagram the
// protocol makes at the MTU must still fit, or the tunnel would drop full-size packets.
TEST(OuterBind, RegisteredSlotsHoldTheLargestDataMessageOfTheMtu) {
    ObfuscationSettings settings;
    settings.padding[3] = 1280 - 32;  // the largest S4 the settings accept
    settings.randomTrailers = true;
    const Obfuscation obfuscation(settings);
    for (const std::size_t mtu : {576u, 1280u, 1420u, 1500u, 9000u}) {
        SCOPED_TRACE(mtu);
        const std::size_t slot = datagramSlotSize(mtu);
        EXPECT_EQ(slot % 64, 0u);
        for (int i = 0; i < 64; ++i) {
            // Padding, header, counter, a full inner packet and the tag; then the trailer.
            std::vector<std::uint8_t> packet(settings.padding[3] + 16 + mtu + 16);
            obfuscation.seal(MessageKind::data, packet);
            ASSERT_LE(packet.size(), slot);
        }
        EXPECT_GE(slot, 1400u + 16u) << "a signature packet and its trailer";
        EXPECT_LT(slot, mtu + 1280 + 16 + 64) << "no more pinned than the largest datagram";
    }
    // What one tunnel pins per socket: 512 slots with their addresses.
    EXPECT_EQ(datagramSlotSize(1420), 2752u);
}

TEST(OuterBind, BatchedDatagramsArriveOneByOneAsSent) {
    asio::io_context io;
    asio::ip::udp::socket receiver(io,
                                   asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        other(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    OuterBind bind(io, 1420);
    bind.open(0, false);
    std::vector<Packet> sent;
    for (std::uint32_t i = 0; i < 70; ++i) {
        sent.push_back(Packet(i == 69 ? 500 : 1200, static_cast<std::uint8_t>(i)));
        bind.send(receiver.local_endpoint(), sent.back());
        if (i == 30) {
            bind.send(other.local_endpoint(), Packet(1200, 0xee));
        }
    }
    bind.flush();
    for (const Packet& expected : sent) {
        Packet got(2000);
        const std::size_t n = receiver.receive(asio::buffer(got));
        got.resize(n);
        ASSERT_EQ(got, expected);
    }
    Packet got(2000);
    EXPECT_EQ(other.receive(asio::buffer(got)), 1200u);
    EXPECT_EQ(receiver.available(), 0u);
}

// Two devices over real loopback sockets. A run of equal-sized data messages leaves as one
// segmented send and reaches the other socket as one coalesced buffer, which must be cut back
// into its datagrams: each one authenticates on its own.
TEST(OuterBind, CoalescedArrivalsAreCutBackIntoTheirDatagrams) {
    initCrypto();
    asio::io_context io;
    std::uint16_t port;
    {
        asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
        port = probe.local_endpoint().port();
    }
    OuterBind bindA(io, 1420), bindB(io, 1420);
    std::vector<Packet> innerB;
    // With lanes, as the program runs them: the packets go as one burst, and each batch of
    // arrivals is one too.
    DeviceOptions options;
    options.cryptoLanes = 3;
    Device a(
        bindA, [](std::span<const std::uint8_t>) {}, options);
    Device b(
        bindB, [&](std::span<const std::uint8_t> p) { innerB.emplace_back(p.begin(), p.end()); },
        options);
    const KeyPairX25519 keysA = generateKeyPair(), keysB = generateKeyPair();
    a.configure("private_key=" + hex(keysA.privateKey) + "\npublic_key=" + hex(keysB.publicKey) +
                "\nendpoint=127.0.0.1:" + std::to_string(port) + "\nallowed_ip=0.0.0.0/0\n\n");
    b.configure("private_key=" + hex(keysB.privateKey) + "\nlisten_port=" + std::to_string(port) +
                "\npublic_key=" + hex(keysA.publicKey) + "\nallowed_ip=10.0.0.2/32\n\n");
    bindA.open(0, false);
    bindB.open(port, false);
    a.up();
    b.up();
    bindA.startReceiving(a);
    bindB.startReceiving(b);
    auto runUntil = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (innerB.size() < count && std::chrono::steady_clock::now() < deadline) {
            io.run_one_for(std::chrono::milliseconds(10));
        }
    };

    std::vector<Packet> expected = {ipv4Packet("10.0.0.2", "10.0.0.1", "handshake first")};
    a.sendInner(expected.back());
    bindA.flush();
    runUntil(1);
    ASSERT_EQ(innerB.size(), 1u);
    for (int i = 0; i < 70; ++i) {
        expected.push_back(ipv4Packet("10.0.0.2", "10.0.0.1",
                                      std::string(i == 69 ? 300 : 1000, char('a' + i % 26))));
    }
    const std::vector<std::span<const std::uint8_t>> burst(expected.begin() + 1, expected.end());
    a.sendInner(InnerBurst(burst));
    bindA.flush();
    runUntil(expected.size());
    ASSERT_EQ(innerB.size(), expected.size());
    EXPECT_TRUE(innerB == expected);
    a.close();
    b.close();
    bindA.close();
    bindB.close();
}

Packet numbered(std::uint32_t n) {
    Packet p(1 + n % 1500);
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<std::uint8_t>(n + i);
    }
    std::memcpy(p.data(), &n, std::min<std::size_t>(sizeof n, p.size()));
    return p;
}

TEST(PacketHandoff, CarriesBurstsFromAnotherThreadIntactAndInOrder) {
    constexpr std::uint32_t kCount = 20000;
    asio::io_context consumer;
    auto guard = asio::make_work_guard(consumer);
    std::uint32_t next = 0, bursts = 0, deliveredAtLastBurst = 0;
    bool intact = true;
    PacketHandoff handoff(
        consumer,
        [&](PacketHandoff::Burst burst) {
            for (std::span<const std::uint8_t> p : burst) {
                const Packet expected = numbered(next++);
                intact = intact && std::equal(p.begin(), p.end(), expected.begin(), expected.end());
            }
        },
        [&] {
            ++bursts;
            deliveredAtLastBurst = next;
            if (next == kCount) {
                guard.reset();
            }
        },
        // Room for every packet at once: a fast producer must not be cut off by a slow consumer.
        std::size_t(64) << 20);
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kCount; ++i) {
            handoff.push(numbered(i));
        }
    });
    consumer.run();
    producer.join();
    EXPECT_EQ(next, kCount);
    EXPECT_TRUE(intact);
    EXPECT_EQ(deliveredAtLastBurst, kCount);
    EXPECT_GE(bursts, 1u);
    EXPECT_EQ(handoff.dropped(), 0u);
}

TEST(PacketHandoff, AProducerOnALoopHandsOverItsWholeTurnAtOnce) {
    asio::io_context producer, consumer;
    std::size_t delivered = 0, bursts = 0;
    PacketHandoff handoff(
        consumer, [&](PacketHandoff::Burst burst) { delivered += burst.size(); },
        [&] { ++bursts; });
    handoff.wakeAfterTurnOf(producer);
    asio::post(producer, [&] {
        for (std::uint32_t i = 0; i < 3; ++i) {
            handoff.push(numbered(i));
        }
    });
    producer.run_one();
    EXPECT_EQ(consumer.poll(), 0u);  // the turn is over only once its own follow-up has run
    producer.poll();
    consumer.restart();
    consumer.poll();
    EXPECT_EQ(delivered, 3u);
    EXPECT_EQ(bursts, 1u);
}

TEST(PacketHandoff, DropsWhatExceedsItsLimitAndKeepsTheRest) {
    asio::io_context consumer;
    std::vector<Packet> delivered;
    PacketHandoff handoff(
        consumer,
        [&](PacketHandoff::Burst burst) {
            for (std::span<const std::uint8_t> p : burst) {
                delivered.emplace_back(p.begin(), p.end());
            }
        },
        {}, 10 * (4 + 100));
    for (std::uint32_t i = 0; i < 15; ++i) {
        handoff.push(Packet(100, static_cast<std::uint8_t>(i)));
    }
    EXPECT_EQ(handoff.dropped(), 5u);
    consumer.run();
    ASSERT_EQ(delivered.size(), 10u);
    EXPECT_EQ(delivered.back(), Packet(100, 9));
    // Room is freed once the consumer has taken its turn.
    handoff.push(Packet(100, 42));
    consumer.restart();
    consumer.run();
    EXPECT_EQ(delivered.back(), Packet(100, 42));
}

}  // namespace
}  // namespace vamu::awg::testing
