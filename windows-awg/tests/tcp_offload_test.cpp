// Cutting the tun interface's super-packets into segments and building them from a stream's
// segments: what comes out must be what a network card with TCP offloads would produce.
#include "windows-awg/responder/tcp_offload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "windows-awg/tests/test_support.h"

namespace vamu::awg::testing {
namespace {

using Packet = std::vector<std::uint8_t>;
constexpr std::uint8_t kFin = 0x01, kSyn = 0x02, kPsh = 0x08, kAck = 0x10, kCwr = 0x80;

bool v6(const Packet& p) {
    return p[0] >> 4 == 6;
}
// The low four bits of an IPv4 packet's first byte give the header length in words of four bytes:
// 0x45 means 20 and 0x46 means 24. An IPv6 header always has 40, and these packets carry no
// extension headers.
std::size_t ipHeader(const Packet& p) {
    return v6(p) ? 40 : std::size_t(p[0] & 15) * 4;
}
// A sum that includes a correct checksum field folds to 0xffff. IPv6 has no header checksum, so
// only the TCP one is checked there.
bool checksumsValid(const Packet& p) {
    return (v6(p) || foldSum(wordSum(p.data(), ipHeader(p))) == 0xffff) && tcpChecksumValid(p);
}
std::uint8_t flagsOf(const Packet& p) {
    return p[ipHeader(p) + 13];
}

// The defaults describe a segment covering sequence numbers 1000 to 1999, so the one that
// continues it has sequence 2000 and id 8.
struct Segment {
    bool v6 = false;
    std::uint32_t sequence = 1000;
    std::size_t payload = 1000;
    std::uint8_t flags = kAck;
    std::uint16_t id = 7;
    std::uint16_t sourcePort = 40000;
    std::uint32_t ack = 555;
};

// An IPv4 or IPv6 TCP segment from 10.0.0.2 (fd00::2) port 40000 to 10.0.0.1 (fd00::1)
// port 5201, with a 12-byte option block (two NOPs and a timestamp), payload bytes that
// follow the sequence number, and valid checksums.
Packet tcpPacket(const Segment& s) {
    const std::size_t ip = s.v6 ? 40 : 20, tcp = 32;
    // The packet starts out as zeros, and the code below sets only the fields that differ from
    // zero.
    Packet p(ip + tcp + s.payload, 0);
    if (s.v6) {
        p[0] = 0x60;
        // IPv6 counts only what follows its header, while the IPv4 length below includes the
        // header. With 1000 payload bytes the fields hold 1032 and 1052.
        p[4] = static_cast<std::uint8_t>((tcp + s.payload) >> 8);
        p[5] = static_cast<std::uint8_t>(tcp + s.payload);
        p[6] = 6;
        p[7] = 64;
        p[8] = 0xfd, p[23] = 2, p[24] = 0xfd, p[39] = 1;
    } else {
        p[0] = 0x45;
        p[2] = static_cast<std::uint8_t>(p.size() >> 8);
        p[3] = static_cast<std::uint8_t>(p.size());
        p[4] = static_cast<std::uint8_t>(s.id >> 8);
        p[5] = static_cast<std::uint8_t>(s.id);
        p[6] = 0x40;  // DF
        p[8] = 64;
        p[9] = 6;
        p[12] = 10, p[15] = 2, p[16] = 10, p[19] = 1;
    }
    std::uint8_t* t = &p[ip];
    t[0] = static_cast<std::uint8_t>(s.sourcePort >> 8);
    t[1] = static_cast<std::uint8_t>(s.sourcePort);
    t[2] = 5201 >> 8, t[3] = 5201 & 0xff;
    for (int i = 0; i < 4; ++i) {
        // Writes the numbers in network order, highest byte first: the shifts are 24, 16, 8 and 0.
        t[4 + i] = static_cast<std::uint8_t>(s.sequence >> (24 - 8 * i));
        t[8 + i] = static_cast<std::uint8_t>(s.ack >> (24 - 8 * i));
    }
    // The header length in words sits in the upper four bits: 32 / 4 = 8 gives 0x80.
    t[12] = (tcp / 4) << 4;
    t[13] = s.flags;
    t[14] = 0x20;  // window
    t[20] = 1, t[21] = 1, t[22] = 8, t[23] = 10, t[27] = 42;
    for (std::size_t i = 0; i < s.payload; ++i) {
        // Each byte depends only on its place in the stream. A piece cut from a large packet at
        // offset 1000 thus equals a packet built directly with a sequence number 1000 higher, and
        // whole packets can be compared.
        p[ip + tcp + i] = static_cast<std::uint8_t>((s.sequence + i) * 13);
    }
    // This has to come last, since the checksums cover everything written above.
    setChecksums(p);
    return p;
}

// As the system leaves a packet whose checksum is the card's to fill in: the field holds the
// pseudo-header's sum.
void leaveChecksumToTheCard(Packet& p) {
    // The sum is stored without being inverted. The card later adds the TCP header and payload to
    // it and writes the complement.
    const std::size_t ip = ipHeader(p);
    const std::uint16_t partial = foldSum(tcpPseudoHeaderSum(p));
    p[ip + 16] = static_cast<std::uint8_t>(partial >> 8);
    p[ip + 17] = static_cast<std::uint8_t>(partial);
}

// The frame is taken by value so that the caller's packet stays as it was, whatever the cutting
// does to the bytes. Each segment is copied out because its span may point into the shared scratch
// buffer.
std::vector<Packet> segmentAll(const FrameHeader& h, Packet frame) {
    std::vector<Packet> out;
    std::vector<std::uint8_t> scratch;
    EXPECT_TRUE(segmentFrame(h, frame, scratch, [&](std::span<const std::uint8_t> p) {
        out.emplace_back(p.begin(), p.end());
    }));
    return out;
}

TEST(TcpOffload, SuperPacketsAreCutAsACardWouldCutThem) {
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        // 3500 bytes cut at 1000 make segments of 1000, 1000, 1000 and 500, with sequence numbers
        // 1000, 2000, 3000 and 4000 and, for IPv4, ids 7 to 10.
        Packet big = tcpPacket({.v6 = ipv6, .payload = 3500, .flags = kAck | kPsh | kFin | kCwr});
        leaveChecksumToTheCard(big);
        FrameHeader h;
        h.flags = frame::kNeedsChecksum;
        h.segmentation = ipv6 ? frame::kTcpV6 : frame::kTcpV4;
        h.segmentSize = 1000;
        const auto segments = segmentAll(h, big);
        ASSERT_EQ(segments.size(), 4u);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(i);
            // Flags that mark one point in the stream must not be repeated: CWR stays on the first
            // segment only, PSH and FIN on the last only, and ACK is on all of them.
            const Segment expected{
                .v6 = ipv6,
                .sequence = 1000 + 1000 * std::uint32_t(i),
                .payload = i == 3 ? 500u : 1000u,
                .flags = std::uint8_t(kAck | (i == 0 ? kCwr : 0) | (i == 3 ? kPsh | kFin : 0)),
                .id = std::uint16_t(7 + i)};
            EXPECT_EQ(segments[i], tcpPacket(expected));
            EXPECT_TRUE(checksumsValid(segments[i]));
        }
    }
}

TEST(TcpOffload, ChecksumLeftToTheCardIsFilledIn) {
    Packet p = tcpPacket({.payload = 333});
    // Kept before the checksum is taken out, so the result can be compared with the complete
    // packet.
    const Packet expected = p;
    leaveChecksumToTheCard(p);
    const std::size_t ip = ipHeader(p);
    // No segmentation is asked for here, so exactly one packet must come out with only its
    // checksum filled in.
    FrameHeader h;
    h.flags = frame::kNeedsChecksum;
    h.checksumStart = static_cast<std::uint16_t>(ip);
    h.checksumOffset = 16;
    const auto out = segmentAll(h, p);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], expected);

    // The checksum offsets come with the frame, so a position outside the packet must be refused
    // before anything is written there.
    h.checksumStart = static_cast<std::uint16_t>(p.size());  // pointing past the packet
    std::vector<std::uint8_t> scratch;
    EXPECT_FALSE(segmentFrame(h, p, scratch, [](std::span<const std::uint8_t>) {}));
}

struct Frame {
    FrameHeader header;
    Packet packet;
};

// Feeds the packets in order and gathers the frames that come out. The final flush() is needed
// because the coalescer holds back a run that could still grow; without it the last run would be
// missing.
std::vector<Frame> coalesce(const std::vector<Packet>& packets) {
    std::vector<Frame> frames;
    TcpCoalescer c([&](const FrameHeader& h, std::span<const std::uint8_t> p) {
        frames.push_back({h, Packet(p.begin(), p.end())});
    });
    for (const auto& p : packets) {
        c.add(p);
    }
    c.flush();
    return frames;
}

TEST(TcpOffload, AStreamsRunBecomesOneSuperPacketThatCutsBackIntoIt) {
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        std::vector<Packet> run;
        for (std::uint16_t i = 0; i < 5; ++i) {
            run.push_back(tcpPacket({.v6 = ipv6,
                                     .sequence = 1000 + 1000u * i,
                                     .payload = i == 4 ? 400u : 1000u,
                                     .flags = std::uint8_t(kAck | (i == 4 ? kPsh : 0)),
                                     .id = std::uint16_t(7 + i)}));
        }
        // Four segments of 1000 and a last one of 400 join into a single payload of 4400 bytes.
        // The shorter length and the PSH are allowed because they stand at the end of the run.
        const auto frames = coalesce(run);
        ASSERT_EQ(frames.size(), 1u);
        const Frame& f = frames[0];
        EXPECT_EQ(f.header.segmentation, ipv6 ? frame::kTcpV6 : frame::kTcpV4);
        EXPECT_EQ(f.header.flags, frame::kNeedsChecksum);
        EXPECT_EQ(f.header.segmentSize, 1000);
        // All headers in front of the payload count: 20 + 32 = 52 for IPv4 and 40 + 32 = 72 for
        // IPv6.
        EXPECT_EQ(f.header.headerLength, ipHeader(run[0]) + 32);
        EXPECT_EQ(f.header.checksumStart, ipHeader(run[0]));
        EXPECT_EQ(f.header.checksumOffset, 16);
        ASSERT_EQ(f.packet.size(), ipHeader(run[0]) + 32 + 4400);
        EXPECT_EQ(flagsOf(f.packet), kAck | kPsh);
        const std::size_t ip = ipHeader(f.packet);
        // The TCP checksum is left to the card, so the field must hold the pseudo-header's sum for
        // the joined length and not for that of the first segment.
        EXPECT_EQ(std::uint16_t(f.packet[ip + 16] << 8 | f.packet[ip + 17]),
                  foldSum(tcpPseudoHeaderSum(f.packet)));
        if (!ipv6) {
            // The card fills in only the TCP checksum, so the IPv4 header's own must already be
            // right for the new total length.
            EXPECT_EQ(foldSum(wordSum(f.packet.data(), 20)), 0xffff);
        }
        // Cutting the joined packet must give back the original segments byte for byte, ids, flags
        // and checksums included.
        EXPECT_EQ(segmentAll(f.header, f.packet), run);
    }
}

TEST(TcpOffload, OnlyPlainContiguousSegmentsOfOneStreamJoin) {
    struct Case {
        const char* what;
        Segment second;
        std::size_t frames;
    };
    const Segment first{};
    // The first row is the one that joins. Each of the others departs from it in a single respect,
    // so a count of 2 points to that respect alone.
    const Case cases[] = {
        {"the next segment", {.sequence = 2000, .id = 8}, 1},
        {"a gap", {.sequence = 2001, .id = 8}, 2},
        {"a retransmission", {.sequence = 1000, .id = 8}, 2},
        {"another stream", {.sequence = 2000, .id = 8, .sourcePort = 40001}, 2},
        {"another acknowledgement", {.sequence = 2000, .id = 8, .ack = 556}, 2},
        {"a FIN", {.sequence = 2000, .flags = kAck | kFin, .id = 8}, 2},
        {"a SYN", {.sequence = 2000, .flags = kAck | kSyn, .id = 8}, 2},
        {"a larger segment", {.sequence = 2000, .payload = 1001, .id = 8}, 2},
        {"a pure acknowledgement", {.sequence = 2000, .payload = 0, .id = 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Packet> in = {tcpPacket(first), tcpPacket(c.second)};
        const auto frames = coalesce(in);
        ASSERT_EQ(frames.size(), c.frames);
        // Joined or not, cutting the frames must return the input in its order, so nothing is
        // lost, doubled or overtaken.
        std::vector<Packet> back;
        for (const Frame& f : frames) {
            for (auto& p : segmentAll(f.header, f.packet)) {
                back.push_back(std::move(p));
            }
        }
        EXPECT_EQ(back, in);
    }
    // A pushed or shorter segment ends its run: the next one starts a new one.
    for (const Segment ender : {Segment{.flags = kAck | kPsh}, Segment{.payload = 500}}) {
        // The second packet continues the first exactly, at 2000 after the pushed segment and at
        // 1500 after the short one. Only the way the first one ends can keep them apart.
        const auto frames =
            coalesce({tcpPacket(ender),
                      tcpPacket({.sequence = 1000 + std::uint32_t(ender.payload), .id = 8})});
        EXPECT_EQ(frames.size(), 2u);
    }
    // IPv4 options keep a packet out of runs.
    Packet withOptions = tcpPacket(first);
    // Four one-byte NOP options lengthen the IP header to 24 bytes, so the header length, total
    // length and checksums have to be set again.
    withOptions.insert(withOptions.begin() + 20, {1, 1, 1, 1});
    withOptions[0] = 0x46;
    // The low byte is enough: the total grows from 1052 (0x041c) to 1056 (0x0420), and the high
    // byte stays 4.
    withOptions[3] = static_cast<std::uint8_t>(withOptions.size());
    setChecksums(withOptions);
    const auto frames = coalesce({withOptions, tcpPacket({.sequence = 2000, .id = 8})});
    ASSERT_EQ(frames.size(), 2u);
    // A packet that is kept out of runs passes through unchanged and with no segmentation asked
    // for.
    EXPECT_EQ(frames[0].header.segmentation, frame::kNone);
    EXPECT_EQ(frames[0].packet, withOptions);
}

TEST(TcpOffload, RunsStopShortOfTheLargestPacket) {
    std::vector<Packet> in;
    // 70 segments carry 70000 bytes, more than the 65535 that IPv4's 16-bit total length can
    // express. With 52 bytes of headers at most 65 of them fit in one packet, so at least two
    // frames must come out.
    for (std::uint32_t i = 0; i < 70; ++i) {
        in.push_back(tcpPacket({.sequence = 1000 + 1000 * i, .id = std::uint16_t(7 + i)}));
    }
    const auto frames = coalesce(in);
    ASSERT_GE(frames.size(), 2u);
    std::vector<Packet> back;
    for (const Frame& f : frames) {
        EXPECT_LE(f.packet.size(), 65535u);
        for (auto& p : segmentAll(f.header, f.packet)) {
            back.push_back(std::move(p));
        }
    }
    EXPECT_EQ(back, in);
}

}  // namespace
}  // namespace vamu::awg::testing
