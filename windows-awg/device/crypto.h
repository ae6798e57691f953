// Primitives of the WireGuard construction: BLAKE2s hashing, keyed MACs and the HKDF built
// on HMAC-BLAKE2s (OpenSSL 3), X25519 and both ChaCha20-Poly1305 AEADs (libsodium), and the
// data messages' ChaCha20-Poly1305 (OpenSSL 3, whose vector code is the faster of the two).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct evp_cipher_ctx_st;

namespace vamu::awg {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kHashSize = 32;
constexpr std::size_t kMacSize = 16;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kXNonceSize = 24;
constexpr std::size_t kTimestampSize = 12;

using Key = std::array<std::uint8_t, kKeySize>;
using Hash = std::array<std::uint8_t, kHashSize>;
using Mac = std::array<std::uint8_t, kMacSize>;
using Bytes = std::span<const std::uint8_t>;

// Must run before any other function here (libsodium's own set-up).
void initCrypto();

Hash hash(std::initializer_list<Bytes> parts);
// Keyed BLAKE2s with a 16-byte output, as used for mac1, mac2 and cookies.
Mac mac(Bytes key, std::initializer_list<Bytes> parts);
Hash hmac(Bytes key, std::initializer_list<Bytes> parts);

// HKDF over HMAC-BLAKE2s: the first one, two or three outputs.
void kdf1(Hash& t1, Bytes key, Bytes input);
void kdf2(Hash& t1, Hash& t2, Bytes key, Bytes input);
void kdf3(Hash& t1, Hash& t2, Hash& t3, Bytes key, Bytes input);

struct KeyPairX25519 {
    Key privateKey{};
    Key publicKey{};
};
KeyPairX25519 generateKeyPair();
Key publicFromPrivate(const Key& privateKey);
// False when the result is the all-zero point (a low-order public key).
bool dh(Key& out, const Key& privateKey, const Key& publicKey);

// ChaCha20-Poly1305 with the 64-bit counter as nonce; out must hold plain.size() + 16 bytes.
void aeadSeal(std::uint8_t* out, const Key& key, std::uint64_t counter, Bytes plain, Bytes aad);
// out must hold cipher.size() - 16 bytes; false when the tag does not verify.
bool aeadOpen(std::uint8_t* out, const Key& key, std::uint64_t counter, Bytes cipher, Bytes aad);

// ChaCha20-Poly1305 under one session key, for data messages (no additional data). The key
// is set up once; each packet sets only its nonce, the 64-bit counter. An object is used by
// one thread at a time, and its key is wiped when it is destroyed.
class PacketCipher {
public:
    PacketCipher(const PacketCipher&) = delete;
    PacketCipher& operator=(const PacketCipher&) = delete;

protected:
    PacketCipher(const Key& key, bool sealing);
    ~PacketCipher();
    evp_cipher_ctx_st* ctx_;
};

class PacketSealer : PacketCipher {
public:
    explicit PacketSealer(const Key& key) : PacketCipher(key, true) {}
    // out must hold plain.size() + 16 bytes; it may be plain's own storage.
    void seal(std::uint8_t* out, std::uint64_t counter, Bytes plain);
};

class PacketOpener : PacketCipher {
public:
    explicit PacketOpener(const Key& key) : PacketCipher(key, false) {}
    // out must hold cipher.size() - 16 bytes and may be cipher's own storage; false when the
    // tag does not verify, and out then holds no plaintext to use.
    bool open(std::uint8_t* out, std::uint64_t counter, Bytes cipher);
};

void xaeadSeal(std::uint8_t* out, Bytes key, Bytes nonce, Bytes plain, Bytes aad);
bool xaeadOpen(std::uint8_t* out, Bytes key, Bytes nonce, Bytes cipher, Bytes aad);

// Unpredictable bytes for indexes, nonces, padding and junk (keys come from the system
// generator directly); safe to call from any thread.
void randomBytes(std::span<std::uint8_t> out);
// Uniform in [0, upperBound); 0 when upperBound is 0.
std::uint32_t randomUniform(std::uint32_t upperBound);
bool constantTimeEqual(Bytes a, Bytes b);
void wipe(void* data, std::size_t size);

template <typename T>
void wipe(T& value) {
    wipe(&value, sizeof value);
}

// TAI64N of the current wall clock, the handshake's replay-protection timestamp.
std::array<std::uint8_t, kTimestampSize> tai64nNow();

}  // namespace vamu::awg
