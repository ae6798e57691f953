// Two devices over an in-memory wire: handshake, data, replay, timers, cookies, obfuscation,
// and bursts of packets handled as their packets one by one would be.
#include <gtest/gtest.h>

#include <algorithm>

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

DeviceOptions withLanes(unsigned lanes) {
    DeviceOptions options;
    options.cryptoLanes = lanes;
    return options;
}

// An inner packet of the given size whose payload starts with its label (no spaces in it) and
// a space; the rest depends on the label too, so that two packets' bodies cannot pass for each
// other.
std::vector<std::uint8_t> bulk(const std::string& label, bool fromA = true,
                               std::size_t size = 1400) {
    std::string payload = label + ' ';
    const std::size_t seed = std::hash<std::string>{}(label);
    while (payload.size() < size - 20) {
        payload.push_back(static_cast<char>('a' + (seed + payload.size() * 7) % 26));
    }
    return fromA ? ipv4Packet("10.0.0.2", "10.0.0.1", payload)
                 : ipv4Packet("10.0.0.1", "10.0.0.2", payload);
}

std::vector<std::vector<std::uint8_t>> labelled(const std::string& prefix, int count) {
    std::vector<std::vector<std::uint8_t>> packets;
    for (int i = 0; i < count; ++i) {
        packets.push_back(bulk(prefix + std::to_string(i)));
    }
    return packets;
}

// A copy of the datagram with one bit changed: a forgery.
Datagram flipped(Datagram d, std::size_t at = 100) {
    d.bytes[at % d.bytes.size()] ^= 1;
    return d;
}

void sendBurst(Device& device, const std::vector<std::vector<std::uint8_t>>& packets) {
    const std::vector<std::span<const std::uint8_t>> burst(packets.begin(), packets.end());
    device.sendInner(InnerBurst(burst));
}

// The labels of the full-size packets received from index first on, each checked intact.
std::vector<std::string> labelsOf(const std::vector<std::vector<std::uint8_t>>& inner,
                                  std::size_t first, bool fromA = true) {
    std::vector<std::string> labels;
    for (std::size_t i = first; i < inner.size(); ++i) {
        const std::string payload = payloadOf(inner[i]);
        const std::string label = payload.substr(0, payload.find(' '));
        labels.push_back(inner[i] == bulk(label, fromA) ? label : label + " (damaged)");
    }
    return labels;
}

// Enough full-size packets that their encryption is shared among the lanes, mixed with small
// ones and one at the MTU, both ways; lanes on both sides, on one side, or none, and disguised.
TEST(DeviceBursts, FullSizeBurstsArriveInOrderAndIntactOnAnyLanes) {
    const std::string disguise =
        "s4=24\nh4=5000-6000\nrandom_trailers=true\n"
        "header_protection_key=" +
        std::string(64, '7') + "\n";
    const struct {
        const char* name;
        unsigned lanesA, lanesB;
        std::string extra;
    } cases[] = {
        {"one lane each", 1, 1, ""},
        {"three lanes each", 3, 3, ""},
        {"three lanes against one", 3, 1, ""},
        {"three lanes each, disguised", 3, 3, disguise},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePair pair(c.extra, c.extra, withLanes(c.lanesB), withLanes(c.lanesA));
        pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "hello"));
        pair.pump();
        ASSERT_EQ(pair.innerB.size(), 1u);
        for (const bool fromA : {true, false}) {
            SCOPED_TRACE(fromA ? "a to b" : "b to a");
            std::vector<std::vector<std::uint8_t>> packets;
            for (int i = 0; i < 64; ++i) {
                const std::size_t size = i == 63 ? 1420 : i % 16 == 7 ? 40 + i : 1400;
                packets.push_back(bulk("p" + std::to_string(i), fromA, size));
            }
            sendBurst(fromA ? *pair.a : *pair.b, packets);
            std::vector<Datagram> sent = pair.take(fromA);
            ASSERT_EQ(sent.size(), packets.size());
            const auto& received = fromA ? pair.innerB : pair.innerA;
            const std::size_t before = received.size();
            pair.deliver(fromA, std::move(sent));
            ASSERT_EQ(received.size() - before, packets.size());
            for (std::size_t i = 0; i < packets.size(); ++i) {
                EXPECT_TRUE(received[before + i] == packets[i]) << "packet " << i;
            }
        }
    }
}

// A rekey falls due at the first packet of a sent burst: its signature packet and initiation
// leave right after that packet, as sending them one by one has it, and the signature
// packet's counter counts it. The burst of all three kinds, received as one, is answered and
// every packet in it delivered.
TEST(DeviceBursts, ARekeyDueWithinASentBurstLeavesWhereItFellDue) {
    constexpr std::size_t kSignatureSize = 4 + 8;
    std::string kinds[2];
    for (const bool asBurst : {false, true}) {
        SCOPED_TRACE(asBurst ? "as one burst" : "one by one");
        DevicePair pair("rekey_after_time=30\ni1=<b 0xdeadbeef><c>\n", "", withLanes(3),
                        withLanes(3));
        pair.a->sendInner(bulk("first"));
        pair.pump();
        pair.clock.advance(31s);
        const auto packets = labelled("p", 32);
        if (asBurst) {
            sendBurst(*pair.a, packets);
        } else {
            for (const auto& p : packets) {
                pair.a->sendInner(p);
            }
        }
        std::vector<Datagram> sent = pair.take(true);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const Datagram& d = sent[i];
            const bool signature = d.bytes.size() == kSignatureSize;
            kinds[asBurst] += signature ? 'S' : d.bytes.size() == kInitiationSize ? 'I' : 'D';
            if (signature) {
                std::uint64_t counter = 0;  // big-endian, after the four fixed bytes
                for (std::size_t at = 4; at < kSignatureSize; ++at) {
                    counter = counter << 8 | d.bytes[at];
                }
                EXPECT_EQ(counter, pair.datagramsAtoB + i) << "what a sent before it";
            }
        }
        pair.deliver(true, std::move(sent), asBurst);
        std::vector<std::string> expected = {"first"};
        for (int i = 0; i < 32; ++i) {
            expected.push_back("p" + std::to_string(i));
        }
        EXPECT_EQ(labelsOf(pair.innerB, 0), expected);
        EXPECT_TRUE(pair.b->peer(0).next);
        pair.pump();
        pair.a->sendInner(bulk("after"));
        pair.pump();
        EXPECT_EQ(labelsOf(pair.innerB, 33), std::vector<std::string>{"after"});
    }
    EXPECT_EQ(kinds[0], "DSI" + std::string(31, 'D'));
    EXPECT_EQ(kinds[1], kinds[0]);
}

// Both ends start a handshake at once. a takes b's answer, which frees its staged packet,
// and in the same burst b's own initiation, which it answers: the answer leaves after that
// packet, as one by one it would.
TEST(DeviceBursts, AnAnswerSentWithinABurstLeavesAfterTheDataQueuedBeforeIt) {
    for (const bool asBurst : {false, true}) {
        SCOPED_TRACE(asBurst ? "as one burst" : "one by one");
        DevicePair pair("", "", withLanes(3), withLanes(3));
        pair.a->sendInner(bulk("from-a"));
        pair.deliver(true, pair.take(true));
        pair.b->sendInner(bulk("from-b", false));
        std::vector<Datagram> answerAndInitiation = pair.take(false);
        ASSERT_EQ(answerAndInitiation.size(), 2u);
        ASSERT_EQ(answerAndInitiation[1].bytes.size(), kInitiationSize);
        pair.deliver(false, std::move(answerAndInitiation), asBurst);
        std::vector<Datagram> sent = pair.take(true);
        std::string kinds;
        for (const Datagram& d : sent) {
            kinds += d.bytes.size() == kResponseSize ? 'R' : 'D';
        }
        EXPECT_EQ(kinds, "DR");
        pair.deliver(true, std::move(sent));
        pair.pump();
        EXPECT_EQ(labelsOf(pair.innerB, 0), std::vector<std::string>{"from-a"});
        EXPECT_EQ(labelsOf(pair.innerA, 0, false), std::vector<std::string>{"from-b"});
    }
}

// Each case is delivered one by one and as one burst, to pairs of their own: both must come
// out as expected, which is what one by one gives.
TEST(DeviceBursts, AReceivedBurstActsAsItsDatagramsOneByOne) {
    using Datagrams = std::vector<Datagram>;
    const auto labels = [](std::vector<int> order) {
        std::vector<std::string> out;
        for (int i : order) {
            out.push_back("d" + std::to_string(i));
        }
        return out;
    };
    std::vector<int> all(24), allBut5, reversed;
    for (int i = 0; i < 24; ++i) {
        all[i] = i;
        if (i != 5) {
            allBut5.push_back(i);
        }
        reversed.insert(reversed.begin(), i);
    }
    const struct {
        const char* name;
        std::function<Datagrams(Datagrams)> burst;
        std::vector<std::string> expected;
    } cases[] = {
        {"a tampered one among good ones",
         [&](Datagrams d) {
             d[5] = flipped(d[5], d[5].bytes.size() - 1);
             return d;
         },
         labels(allBut5)},
        {"a forged copy just ahead of the genuine one",
         [&](Datagrams d) {
             d.insert(d.begin() + 5, flipped(d[5]));
             return d;
         },
         labels(all)},
        {"every one twice, and the first once more at the end",
         [](Datagrams d) {
             Datagrams twice;
             for (const Datagram& x : d) {
                 twice.push_back(x);
                 twice.push_back(x);
             }
             twice.push_back(d[0]);
             return twice;
         },
         labels(all)},
        {"in reverse: delivered as they came, not by counter",
         [](Datagrams d) {
             std::reverse(d.begin(), d.end());
             return d;
         },
         labels(reversed)},
    };
    for (const auto& c : cases) {
        for (const bool asBurst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asBurst ? ", as one burst" : ", one by one"));
            DevicePair pair("", "", withLanes(3), withLanes(3));
            pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "hello"));
            pair.pump();
            ASSERT_EQ(pair.innerB.size(), 1u);
            sendBurst(*pair.a, labelled("d", 24));
            pair.deliver(true, c.burst(pair.take(true)), asBurst);
            EXPECT_EQ(labelsOf(pair.innerB, 1), c.expected);
        }
    }
}

// a rekeys after 30 seconds. start() brings b to where it has answered a's second handshake:
// the first keys are its current ones, the second its next, not yet confirmed. a's data on
// both is held back.
struct SecondHandshakeAnswered {
    DevicePair pair{"rekey_after_time=30\n", "", withLanes(3), withLanes(3)};
    std::vector<Datagram> first, second;  // "h0".."h15" and "c0".."c15"
    std::uint32_t firstKeys = 0, secondKeys = 0;

    void start() {
        pair.a->sendInner(bulk("k0"));
        pair.pump();
        ASSERT_TRUE(pair.b->peer(0).current);
        firstKeys = pair.b->peer(0).current->localIndex;
        sendBurst(*pair.a, labelled("h", 16));
        first = pair.take(true);
        ASSERT_EQ(first.size(), 16u);
        pair.clock.advance(31s);
        pair.a->sendInner(bulk("rekey"));
        pair.deliver(true, pair.take(true));
        pair.deliver(false, pair.take(false));
        pair.take(true);  // a's keepalive on the second keys, lost
        ASSERT_TRUE(pair.b->peer(0).next);
        secondKeys = pair.b->peer(0).next->localIndex;
        sendBurst(*pair.a, labelled("c", 16));
        second = pair.take(true);
        ASSERT_EQ(second.size(), 16u);
        ASSERT_EQ(labelsOf(pair.innerB, 0), (std::vector<std::string>{"k0", "rekey"}));
    }
};

// The first genuine message on the next keys makes them current in the middle of the burst;
// the old keys' messages before and after it still count, as previous ones; a forged message
// on the next keys confirms nothing.
TEST(DeviceBursts, DataOnTheNextKeysConfirmsThemWithinABurst) {
    for (const bool asBurst : {false, true}) {
        SCOPED_TRACE(asBurst ? "as one burst" : "one by one");
        SecondHandshakeAnswered s;
        ASSERT_NO_FATAL_FAILURE(s.start());
        const Peer& b = s.pair.b->peer(0);
        s.pair.deliver(true, {s.first[0], flipped(s.second[0]), s.first[1]}, asBurst);
        ASSERT_TRUE(b.next);
        EXPECT_EQ(b.current->localIndex, s.firstKeys);

        std::vector<Datagram> mixed;
        std::vector<std::string> expected = {"h0", "h1"};
        for (int i = 0; i < 12; ++i) {
            mixed.push_back(s.second[i]);
            mixed.push_back(s.first[i + 2]);
            expected.push_back("c" + std::to_string(i));
            expected.push_back("h" + std::to_string(i + 2));
        }
        s.pair.deliver(true, mixed, asBurst);
        EXPECT_EQ(labelsOf(s.pair.innerB, 2), expected);
        EXPECT_FALSE(b.next);
        ASSERT_TRUE(b.current && b.previous);
        EXPECT_EQ(b.current->localIndex, s.secondKeys);
        EXPECT_EQ(b.previous->localIndex, s.firstKeys);
        // b may now send on the keys it just took up.
        s.pair.b->sendInner(bulk("reply", false));
        s.pair.pump();
        EXPECT_EQ(labelsOf(s.pair.innerA, 0, false), std::vector<std::string>{"reply"});
    }
}

// b answers a third handshake in the middle of a burst. What came before the initiation is
// done first, the first keys' messages included; answering drops those keys, so their
// messages after it are refused, while the second keys' ones still count.
TEST(DeviceBursts, AHandshakeWithinABurstFollowsTheDataBeforeIt) {
    for (const bool asBurst : {false, true}) {
        SCOPED_TRACE(asBurst ? "as one burst" : "one by one");
        SecondHandshakeAnswered s;
        ASSERT_NO_FATAL_FAILURE(s.start());
        const Peer& b = s.pair.b->peer(0);
        s.pair.deliver(true, {s.second[0]});
        ASSERT_TRUE(b.previous);
        ASSERT_EQ(b.previous->localIndex, s.firstKeys);
        s.pair.clock.advance(31s);
        s.pair.a->sendInner(bulk("trigger"));
        std::vector<Datagram> third = s.pair.take(true);
        ASSERT_EQ(third.size(), 2u);
        ASSERT_EQ(third[1].bytes.size(), kInitiationSize);

        std::vector<Datagram> mixed;
        std::vector<std::string> expected;
        for (int i = 0; i < 8; ++i) {
            mixed.push_back(s.first[i]);
            mixed.push_back(s.second[i + 1]);
            expected.push_back("h" + std::to_string(i));
            expected.push_back("c" + std::to_string(i + 1));
        }
        mixed.insert(mixed.end(), third.begin(), third.end());
        expected.push_back("trigger");
        for (int i = 8; i < 12; ++i) {
            mixed.push_back(s.first[i]);
            mixed.push_back(s.second[i + 1]);
            expected.push_back("c" + std::to_string(i + 1));
        }
        s.pair.deliver(true, mixed, asBurst);
        EXPECT_EQ(labelsOf(s.pair.innerB, 3), expected);
        EXPECT_TRUE(b.next);
        EXPECT_FALSE(b.previous);
        // The answer reaches a, whose next data confirms the third keys.
        s.pair.pump();
        s.pair.a->sendInner(bulk("after"));
        s.pair.pump();
        ASSERT_FALSE(s.pair.innerB.empty());
        EXPECT_EQ(labelsOf(s.pair.innerB, s.pair.innerB.size() - 1),
                  std::vector<std::string>{"after"});
        EXPECT_NE(b.current->localIndex, s.secondKeys);
    }
}

// A transport that throws in the middle of a burst loses that burst, and nothing of it is
// sealed again later: a message sealed twice under one counter would give its text away.
TEST(DeviceBursts, ABurstTheTransportRefusedIsNotSealedAgain) {
    DevicePair pair("", "", withLanes(3), withLanes(3));
    pair.a->sendInner(ipv4Packet("10.0.0.2", "10.0.0.1", "hello"));
    pair.pump();
    ASSERT_EQ(pair.innerB.size(), 1u);
    pair.wireA.failNext = true;
    EXPECT_THROW(sendBurst(*pair.a, labelled("lost", 32)), std::runtime_error);
    pair.wireA.outbox.clear();
    const auto after = bulk("after");
    pair.a->sendInner(after);
    ASSERT_EQ(pair.wireA.outbox.size(), 1u);
    pair.pump();
    ASSERT_EQ(pair.innerB.size(), 2u);
    EXPECT_TRUE(pair.innerB.back() == after);
}

}  // namespace
}  // namespace vamu::awg::testing
