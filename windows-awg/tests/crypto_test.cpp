// The data messages' cipher (OpenSSL) against the handshake's (libsodium): two independent
// implementations of the same AEAD must agree byte for byte, in both directions.
#include "windows-awg/device/crypto.h"

#include <gtest/gtest.h>

#include <vector>

namespace vamu::awg {
namespace {

Key keyOf(std::uint8_t seed) {
    Key k{};
    for (std::size_t i = 0; i < k.size(); ++i) {
        k[i] = static_cast<std::uint8_t>(seed + 7 * i);
    }
    return k;
}

std::vector<std::uint8_t> textOf(std::size_t size) {
    std::vector<std::uint8_t> t(size);
    for (std::size_t i = 0; i < size; ++i) {
        t[i] = static_cast<std::uint8_t>(i * 31 + 5);
    }
    return t;
}

TEST(PacketCipher, AgreesWithTheHandshakeAeadAndOpensInPlace) {
    initCrypto();
    const Key key = keyOf(3);
    PacketSealer sealer(key);
    PacketOpener opener(key);
    struct Case {
        std::size_t size;
        std::uint64_t counter;
    };
    // Empty (a keepalive), below and across the 64-byte block, a full tunnel packet, and a
    // counter whose high bytes matter to the nonce.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{63, 2}, Case{64, 3}, Case{65, 4},
                         Case{1420, 5}, Case{1420, 0x0102030405060708ull}}) {
        SCOPED_TRACE(c.size);
        const auto plain = textOf(c.size);
        std::vector<std::uint8_t> expected(c.size + kTagSize);
        aeadSeal(expected.data(), key, c.counter, plain, {});

        std::vector<std::uint8_t> sealed = plain;
        sealed.resize(c.size + kTagSize);
        sealer.seal(sealed.data(), c.counter, Bytes(sealed.data(), c.size));
        EXPECT_EQ(sealed, expected);

        std::vector<std::uint8_t> opened(c.size);
        ASSERT_TRUE(aeadOpen(opened.data(), key, c.counter, sealed, {}));
        EXPECT_EQ(opened, plain);
        ASSERT_TRUE(opener.open(sealed.data(), c.counter, sealed));
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), sealed.begin()));
    }
}

TEST(PacketCipher, OpenRefusesAnyChange) {
    initCrypto();
    const Key key = keyOf(9);
    PacketSealer sealer(key);
    const auto plain = textOf(100);
    std::vector<std::uint8_t> sealed(plain.size() + kTagSize);
    sealer.seal(sealed.data(), 42, plain);

    PacketOpener opener(key);
    std::vector<std::uint8_t> out(plain.size());
    ASSERT_TRUE(opener.open(out.data(), 42, sealed));
    EXPECT_FALSE(opener.open(out.data(), 43, sealed));
    EXPECT_FALSE(PacketOpener(keyOf(10)).open(out.data(), 42, sealed));
    for (const std::size_t at :
         {std::size_t{0}, plain.size() - 1, plain.size(), sealed.size() - 1}) {
        auto changed = sealed;
        changed[at] ^= 0x01;
        EXPECT_FALSE(opener.open(out.data(), 42, changed)) << "byte " << at;
    }
    EXPECT_FALSE(opener.open(out.data(), 42, Bytes(sealed).first(kTagSize - 1)));
    // A failed open leaves the opener usable for the next packet.
    EXPECT_TRUE(opener.open(out.data(), 42, sealed));
    EXPECT_EQ(out, plain);
}

}  // namespace
}  // namespace vamu::awg
