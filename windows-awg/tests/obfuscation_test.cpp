// The disguise as the wire sees it, and the signature-packet language.
#include <gtest/gtest.h>

#include "windows-awg/tests/test_support.h"

namespace vamu::awg::testing {
namespace {

// Drops the 20-byte IPv4 header; a shorter packet must not be passed.
std::string payloadOf(const std::vector<std::uint8_t>& ip) {
    return std::string(ip.begin() + 20, ip.end());
}

constexpr const char* kObfuscated =
    "jc=3\njmin=40\njmax=70\ns1=15\ns2=20\ns3=7\ns4=9\nh1=100-200\nh2=300\nh3=400-401\n"
    "h4=5000-6000\ni1=<b 0xdeadbeef><r 10><c><t>\n";

// From A the wire order is one i1 packet, three junk packets (jc=3), the initiation and the data,
// so the indexes 0, 1 to 3, 4 and 5 are fixed and six datagrams are the least.
TEST(Obfuscation, WireShowsJunkPaddingAndHeaders) {
    DevicePair pair(kObfuscated, kObfuscated);
    std::vector<Datagram> fromA, fromB;
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "through the disguise"));
    pair.pump([&](bool isA, Datagram& d) {
        (isA ? fromA : fromB).push_back(d);
        return true;
    });
    ASSERT_EQ(pair.innerB.size(), 1u);
    ASSERT_GE(fromA.size(), 6u);
    // I1 first: its fixed bytes, 10 random ones, the counter and the time.
    ASSERT_EQ(fromA[0].bytes.size(), 4u + 10 + 8 + 8);
    EXPECT_EQ(hex(Bytes(fromA[0].bytes).first(4)), "deadbeef");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(fromA[i].bytes.size(), 40u);
        EXPECT_LE(fromA[i].bytes.size(), 70u);
    }
    ASSERT_EQ(fromA[4].bytes.size(), 15u + kInitiationSize);
    // The message type sits behind the s1 padding of 15 bytes; h1 lets it be any value from 100 to
    // 200.
    const std::uint32_t h1 = getU32(fromA[4].bytes.data() + 15);
    EXPECT_GE(h1, 100u);
    EXPECT_LE(h1, 200u);
    ASSERT_EQ(fromB[0].bytes.size(), 20u + kResponseSize);
    EXPECT_EQ(getU32(fromB[0].bytes.data() + 20), 300u);
    const Datagram& dataPacket = fromA[5];
    const std::uint32_t h4 = getU32(dataPacket.bytes.data() + 9);
    EXPECT_GE(h4, 5000u);
    EXPECT_LE(h4, 6000u);
    // Content is padded to whole blocks of 16: the inner packet has 20 header and 20 text bytes,
    // so 40 grows to 48.
    EXPECT_EQ((dataPacket.bytes.size() - 9 - kMinDataSize) % 16, 0u);
}

TEST(Obfuscation, ProtectedHeadersTrailersAndPaddingStillCarryTraffic) {
    const std::string extra = "header_protection_key=" + std::string(64, '7') +
                              "\nrandom_trailers=true\ncontent_padding_addition=64\ns1=3\n";
    DevicePair pair(extra, extra);
    std::vector<Datagram> fromA;
    // Lengths 0 to 19 tell the packets apart, so the check below also catches a changed order.
    for (int i = 0; i < 20; ++i) {
        pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", std::string(i, 'p')));
    }
    pair.pump([&](bool isA, Datagram& d) {
        if (isA) {
            fromA.push_back(d);
        }
        return true;
    });
    ASSERT_EQ(pair.innerB.size(), 20u);
    for (std::size_t i = 0; i < pair.innerB.size(); ++i) {
        EXPECT_EQ(payloadOf(pair.innerB[i]), std::string(i, 'p'));
    }
    // 4 is the type of a plain data message. A protected header looks random and can equal it by
    // chance, so one hit is tolerated.
    std::size_t plainHeaders = 0;
    for (const Datagram& d : fromA) {
        plainHeaders += d.bytes.size() > 4 && getU32(d.bytes.data()) == 4;
    }
    EXPECT_LT(plainHeaders, 2u);
}

TEST(Obfuscation, MismatchedHeadersNeverHandshake) {
    DevicePair pair("h1=77\n", "");
    // B expects the standard type where A writes 77, so it drops the initiation and stays silent.
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "nobody hears"));
    pair.pump();
    EXPECT_EQ(pair.datagramsBtoA, 0u);
    EXPECT_TRUE(pair.innerB.empty());
}

TEST(TagPackets, GeneratesEachTagKind) {
    // An odd number of hex digits gets a leading zero, 0xabc giving 0a bc, and the space between
    // tags adds nothing. The parts start at 0, 2, 7, 11 and 19; the counter is the first argument
    // and the time the second, each written as 8 bytes, highest first.
    const TagPacket p = parseTagPacket("i1", "<b 0xabc><rc 5> <rd 4><t><c>");
    const auto bytes = p.generate(0x0102, 0x0a0b);
    ASSERT_EQ(bytes.size(), 2u + 5 + 4 + 8 + 8);
    EXPECT_EQ(hex(Bytes(bytes).first(2)), "0abc");
    for (int i = 2; i < 7; ++i) {
        EXPECT_TRUE(std::isalpha(bytes[i]));
    }
    for (int i = 7; i < 11; ++i) {
        EXPECT_TRUE(std::isdigit(bytes[i]));
    }
    EXPECT_EQ(hex(Bytes(bytes).subspan(11, 8)), "0000000000000a0b");
    EXPECT_EQ(hex(Bytes(bytes).subspan(19, 8)), "0000000000000102");
}

TEST(TagPackets, RefusesMalformedText) {
    for (const char* bad : {"<b abc>", "<b 0xzz>", "<r>", "<r 0>", "<r 5000>", "<q 1>", "<c><c>",
                            "<t 1>", "<b 0x01", "text<b 0x01>", "<r 1000><r 1000>"}) {
        EXPECT_THROW(parseTagPacket("i2", bad), SettingsError) << bad;
    }
}

}  // namespace
}  // namespace vamu::awg::testing
