// Two devices over an in-memory wire: handshake, data, replay, timers, cookies, obfuscation.
#include <gtest/gtest.h>

#include "windows-awg/tests/test_support.h"

namespace vamu::awg::testing {
namespace {

using namespace std::chrono_literals;

std::string payloadOf(const std::vector<std::uint8_t>& ip) {
    return std::string(ip.begin() + 20, ip.end());
}

TEST(Device, HandshakeThenDataBothWays) {
    DevicePair pair;
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "hello"));
    pair.pump();
    ASSERT_EQ(pair.innerB.size(), 1u);
    EXPECT_EQ(payloadOf(pair.innerB[0]), "hello");
    pair.b->sendInner(ipv4Packet("10.0.0.1", "10.0.0.2", "world"));
    pair.pump();
    ASSERT_EQ(pair.innerA.size(), 1u);
    EXPECT_EQ(payloadOf(pair.innerA[0]), "world");
    ASSERT_TRUE(pair.a->peer(0).current);
    EXPECT_TRUE(pair.a->peer(0).current->initiator);
    EXPECT_FALSE(pair.b->peer(0).current->initiator);
}

TEST(Device, ReplayedDataIsDeliveredOnce) {
    DevicePair pair;
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "first"));
    pair.pump();
    std::vector<Datagram> captured;
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "second"));
    pair.pump([&](bool fromA, Datagram& d) {
        if (fromA) {
            captured.push_back(d);
        }
        return true;
    });
    ASSERT_EQ(captured.size(), 1u);
    pair.b->receiveOuter(captured[0].bytes, pair.endpointA);
    EXPECT_EQ(pair.innerB.size(), 2u);
}

TEST(Device, InnerSourceOutsideAllowedIpsIsDropped) {
    DevicePair pair;
    pair.a->sendInner(ipv4Packet("10.0.0.99", "10.0.0.1", "spoofed"));
    pair.pump();
    EXPECT_TRUE(pair.innerB.empty());
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "genuine"));
    pair.pump();
    EXPECT_EQ(pair.innerB.size(), 1u);
}

TEST(Device, TamperedOrMalformedDatagramsChangeNothing) {
    DevicePair pair;
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "x"));
    pair.pump();
    ASSERT_EQ(pair.innerB.size(), 1u);
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "tampered"));
    pair.pump([](bool fromA, Datagram& d) {
        if (fromA) {
            d.bytes[d.bytes.size() - 1] ^= 1;
        }
        return true;
    });
    EXPECT_EQ(pair.innerB.size(), 1u);
    for (std::size_t size : {0u, 1u, 4u, 31u, 32u, 64u, 92u, 148u, 1500u}) {
        std::vector<std::uint8_t> junk(size, 0);
        if (size >= 4) {
            junk[0] = static_cast<std::uint8_t>(1 + size % 4);
        }
        pair.b->receiveOuter(junk, pair.endpointA);
        randomBytes(junk);
        pair.b->receiveOuter(junk, pair.endpointA);
    }
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "still works"));
    pair.pump();
    ASSERT_EQ(pair.innerB.size(), 2u);
    EXPECT_EQ(payloadOf(pair.innerB[1]), "still works");
}

TEST(Device, RekeysAfterTheConfiguredTime) {
    DevicePair pair("rekey_after_time=30\n");
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "a"));
    pair.pump();
    const std::uint32_t firstIndex = pair.a->peer(0).current->localIndex;
    pair.clock.advance(29s);
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "b"));
    pair.pump();
    EXPECT_EQ(pair.a->peer(0).current->localIndex, firstIndex);
    pair.clock.advance(2s);
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "c"));
    pair.pump();
    EXPECT_NE(pair.a->peer(0).current->localIndex, firstIndex);
    EXPECT_EQ(pair.a->peer(0).previous->localIndex, firstIndex);
    EXPECT_EQ(pair.innerB.size(), 3u);
}

TEST(Device, OldKeysAreNotUsedAfterRejectTime) {
    DevicePair pair;
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "a"));
    pair.pump();
    pair.clock.advance(181s);
    std::size_t dataSent = 0;
    pair.b->sendInner(ipv4Packet("10.0.0.1", "10.0.0.2", "late"));
    pair.pump([&](bool fromA, Datagram& d) {
        dataSent += !fromA && d.bytes.size() >= kMinDataSize && d.bytes[0] == 4;
        return false;
    });
    EXPECT_EQ(dataSent, 0u);
}

TEST(Device, RetriesTheHandshakeThenGivesUp) {
    DevicePair pair("max_handshake_attempts=3\nrekey_timeout=2\n");
    std::size_t initiations = 0;
    auto dropAll = [&](bool fromA, Datagram& d) {
        initiations += fromA && d.bytes.size() == kInitiationSize;
        return false;
    };
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "lost"));
    pair.pump(dropAll);
    for (int i = 0; i < 20; ++i) {
        pair.clock.advance(500ms);
        pair.tickBoth();
        pair.pump(dropAll);
    }
    EXPECT_EQ(initiations, 3u);
    EXPECT_TRUE(pair.a->peer(0).staged.empty());
}

TEST(Device, SendsKeepaliveWhenOnlyReceiving) {
    DevicePair pair;
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "a"));
    pair.pump();
    std::size_t keepalives = 0;
    auto count = [&](bool fromA, Datagram& d) {
        keepalives += !fromA && d.bytes.size() == kMinDataSize;
        return true;
    };
    pair.clock.advance(9s);
    pair.tickBoth();
    pair.pump(count);
    EXPECT_EQ(keepalives, 0u);
    pair.clock.advance(2s);
    pair.tickBoth();
    pair.pump(count);
    EXPECT_EQ(keepalives, 1u);
}

TEST(Device, CookieReplyUnderLoadThenMac2Passes) {
    DeviceOptions loaded;
    loaded.underLoadAfter = 0;
    DevicePair pair("", "", loaded);
    std::size_t cookieReplies = 0;
    auto watch = [&](bool fromA, Datagram& d) {
        cookieReplies += !fromA && d.bytes.size() == kCookieReplySize;
        return true;
    };
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "after cookie"));
    pair.pump(watch);
    EXPECT_EQ(cookieReplies, 1u);
    EXPECT_TRUE(pair.innerB.empty());
    pair.clock.advance(6s);
    pair.tickBoth();
    pair.pump(watch);
    EXPECT_EQ(cookieReplies, 1u);
    ASSERT_EQ(pair.innerB.size(), 1u);
}

TEST(Device, DisabledCookiesIgnoreLoad) {
    DeviceOptions loaded;
    loaded.underLoadAfter = 0;
    DevicePair pair("disable_cookies=true\n", "disable_cookies=true\n", loaded);
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "direct"));
    pair.pump();
    EXPECT_EQ(pair.innerB.size(), 1u);
}

}  // namespace
}  // namespace vamu::awg::testing
