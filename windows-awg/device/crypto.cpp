/*
 * Wraps OpenSSL and libsodium for the rest of the tunnel: hashing, macs, key derivation, X25519,
 * authenticated encryption, random bytes and timestamps. initCrypto must succeed first, since the
 * other functions use the fetched algorithms without checking them again. Handshake-style sealing
 * with associated data goes through libsodium in one call, while PacketSealer and PacketOpener
 * keep a keyed OpenSSL context and change only the nonce for each packet. Both build the nonce
 * from a counter in the same way.
 */
#include "windows-awg/device/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace vamu::awg {
namespace {

// Fetched once; fetched algorithms are immutable and shareable.
EVP_MAC* blake2sMac() {
    // A static local is initialised once even when threads race for it. A failed fetch stays null
    // and is not tried again; initCrypto reports it.
    static EVP_MAC* m = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_BLAKE2SMAC, nullptr);
    return m;
}

EVP_MAC* hmacMac() {
    static EVP_MAC* m = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    return m;
}

EVP_CIPHER* chacha20Poly1305() {
    static EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    return c;
}

// N must equal the length the algorithm is set to produce, as the array is returned whole. The
// parts are fed one after another with no separator, so {a, b} gives the same mac as a and b
// joined.
template <std::size_t N>
std::array<std::uint8_t, N> runMac(EVP_MAC* algorithm, const OSSL_PARAM* params, Bytes key,
                                   std::initializer_list<Bytes> parts) {
    std::array<std::uint8_t, N> out{};
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(algorithm);
    if (!ctx || !EVP_MAC_init(ctx, key.data(), key.size(), params)) {
        EVP_MAC_CTX_free(ctx);
        throw std::runtime_error("mac set-up failed");
    }
    for (Bytes p : parts) {
        EVP_MAC_update(ctx, p.data(), p.size());
    }
    std::size_t written = 0;
    EVP_MAC_final(ctx, out.data(), &written, out.size());
    EVP_MAC_CTX_free(ctx);
    return out;
}

void nonceFromCounter(std::uint8_t nonce[12], std::uint64_t counter) {
    // Four zero bytes, then the counter in little-endian order: counter 258 (0x0102) gives 00 00
    // 00 00 02 01 and six more zeros.
    std::memset(nonce, 0, 4);
    for (int i = 0; i < 8; ++i) {
        nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
}

}  // namespace

void initCrypto() {
    if (sodium_init() < 0 || !blake2sMac() || !hmacMac() || !chacha20Poly1305()) {
        throw std::runtime_error("crypto libraries unavailable");
    }
}

Hash hash(std::initializer_list<Bytes> parts) {
    Hash out{};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_blake2s256(), nullptr);
    for (Bytes p : parts) {
        EVP_DigestUpdate(ctx, p.data(), p.size());
    }
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, out.data(), &len);
    EVP_MD_CTX_free(ctx);
    return out;
}

Mac mac(Bytes key, std::initializer_list<Bytes> parts) {
    // The length is set before the key because BLAKE2s mixes it into its initial state: a short
    // mac is not the start of a longer one. The key may have 1 to 32 bytes; other lengths make the
    // set-up throw.
    std::size_t size = kMacSize;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                           OSSL_PARAM_construct_end()};
    return runMac<kMacSize>(blake2sMac(), params, key, parts);
}

Hash hmac(Bytes key, std::initializer_list<Bytes> parts) {
    // An array and not a literal, since the parameter takes a writable pointer; the length 0 makes
    // OpenSSL measure the string.
    char digest[] = "BLAKE2S-256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    return runMac<kHashSize>(hmacMac(), params, key, parts);
}

void kdf1(Hash& t1, Bytes key, Bytes input) {
    // The key and input are fully used before t1 is written, so a caller may pass the same buffer
    // as key and t1 to advance a chaining key in place. The same holds for kdf2 and kdf3.
    Hash t0 = hmac(key, {input});
    const std::uint8_t one = 1;
    t1 = hmac(t0, {Bytes(&one, 1)});
    wipe(t0);
}

void kdf2(Hash& t1, Hash& t2, Bytes key, Bytes input) {
    Hash t0 = hmac(key, {input});
    const std::uint8_t one = 1, two = 2;
    t1 = hmac(t0, {Bytes(&one, 1)});
    // As in HKDF, each further output is made from the one before it and the next number, so t1
    // and t2 must be different objects.
    t2 = hmac(t0, {t1, Bytes(&two, 1)});
    wipe(t0);
}

void kdf3(Hash& t1, Hash& t2, Hash& t3, Bytes key, Bytes input) {
    Hash t0 = hmac(key, {input});
    const std::uint8_t one = 1, two = 2, three = 3;
    t1 = hmac(t0, {Bytes(&one, 1)});
    t2 = hmac(t0, {t1, Bytes(&two, 1)});
    t3 = hmac(t0, {t2, Bytes(&three, 1)});
    wipe(t0);
}

KeyPairX25519 generateKeyPair() {
    KeyPairX25519 kp;
    // Straight from the system generator: no copy of a private key's bytes may linger in the
    // pool that serves the per-packet randomness.
    randombytes_buf(kp.privateKey.data(), kp.privateKey.size());
    // Clamping as X25519 expects; libsodium clamps internally too, but the stored key
    // should be the canonical one other implementations print.
    kp.privateKey[0] &= 248;
    // Clears the top bit and sets the one below it: 0xff becomes 0x7f and 0x00 becomes 0x40.
    kp.privateKey[31] = (kp.privateKey[31] & 127) | 64;
    kp.publicKey = publicFromPrivate(kp.privateKey);
    return kp;
}

Key publicFromPrivate(const Key& privateKey) {
    Key pub{};
    crypto_scalarmult_base(pub.data(), privateKey.data());
    return pub;
}

bool dh(Key& out, const Key& privateKey, const Key& publicKey) {
    // libsodium reports failure when the shared secret would be all zeros, as with a public key of
    // low order. The caller must check the result before using out.
    return crypto_scalarmult(out.data(), privateKey.data(), publicKey.data()) == 0;
}

void aeadSeal(std::uint8_t* out, const Key& key, std::uint64_t counter, Bytes plain, Bytes aad) {
    std::uint8_t nonce[12];
    nonceFromCounter(nonce, counter);
    unsigned long long tagLen = 0;
    // The tag goes right behind the ciphertext, so out needs room for plain.size() + kTagSize
    // bytes. A counter must not be used twice with the same key, or the two ciphertexts reveal the
    // difference of their plaintexts.
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(out, out + plain.size(), &tagLen,
                                                       plain.data(), plain.size(), aad.data(),
                                                       aad.size(), nullptr, nonce, key.data());
}

bool aeadOpen(std::uint8_t* out, const Key& key, std::uint64_t counter, Bytes cipher, Bytes aad) {
    // Without this test the subtraction below would wrap around to a huge length. A message of
    // exactly kTagSize bytes is valid and holds an empty plaintext.
    if (cipher.size() < kTagSize) {
        return false;
    }
    std::uint8_t nonce[12];
    nonceFromCounter(nonce, counter);
    const std::size_t len = cipher.size() - kTagSize;
    return crypto_aead_chacha20poly1305_ietf_decrypt_detached(out, nullptr, cipher.data(), len,
                                                              cipher.data() + len, aad.data(),
                                                              aad.size(), nonce, key.data()) == 0;
}

PacketCipher::PacketCipher(const Key& key, bool sealing) : ctx_(EVP_CIPHER_CTX_new()) {
    if (!ctx_ || !EVP_CipherInit_ex2(ctx_, chacha20Poly1305(), key.data(), nullptr, sealing ? 1 : 0,
                                     nullptr)) {
        // The destructor does not run for a constructor that throws, so the context is freed here;
        // freeing null does nothing.
        EVP_CIPHER_CTX_free(ctx_);
        throw std::runtime_error("ChaCha20-Poly1305 set-up failed");
    }
}

// OpenSSL cleanses the context's key schedule when it frees it.
PacketCipher::~PacketCipher() {
    EVP_CIPHER_CTX_free(ctx_);
}

void PacketSealer::seal(std::uint8_t* out, std::uint64_t counter, Bytes plain) {
    std::uint8_t nonce[12];
    nonceFromCounter(nonce, counter);
    int len = 0;
    // With the key and the cipher in place, setting the nonce cannot fail, nor can the
    // stream cipher's update and final.
    EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce, 1, nullptr);
    EVP_CipherUpdate(ctx_, out, &len, plain.data(), static_cast<int>(plain.size()));
    EVP_CipherFinal_ex(ctx_, out + len, &len);
    // The tag exists only once the final call has run. It is placed at plain.size(), which gives
    // the same layout as aeadSeal.
    EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, kTagSize, out + plain.size());
}

bool PacketOpener::open(std::uint8_t* out, std::uint64_t counter, Bytes cipher) {
    if (cipher.size() < kTagSize) {
        return false;
    }
    const std::size_t len = cipher.size() - kTagSize;
    std::uint8_t nonce[12];
    nonceFromCounter(nonce, counter);
    // The control call takes a writable buffer.
    std::uint8_t tag[kTagSize];
    std::memcpy(tag, cipher.data() + len, kTagSize);
    int written = 0;
    // The tag has to be set before the final call, which compares it. The update writes plaintext
    // before that comparison, so on false the caller must discard whatever is in out.
    return EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce, 0, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, kTagSize, tag) == 1 &&
           EVP_CipherUpdate(ctx_, out, &written, cipher.data(), static_cast<int>(len)) == 1 &&
           EVP_CipherFinal_ex(ctx_, out + written, &written) == 1;
}

void xaeadSeal(std::uint8_t* out, Bytes key, Bytes nonce, Bytes plain, Bytes aad) {
    unsigned long long tagLen = 0;
    // XChaCha20 takes a 24-byte nonce, long enough to be drawn at random as createReply does, so
    // no counter has to be kept.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
        out, out + plain.size(), &tagLen, plain.data(), plain.size(), aad.data(), aad.size(),
        nullptr, nonce.data(), key.data());
}

bool xaeadOpen(std::uint8_t* out, Bytes key, Bytes nonce, Bytes cipher, Bytes aad) {
    if (cipher.size() < kTagSize) {
        return false;
    }
    const std::size_t len = cipher.size() - kTagSize;
    return crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
               out, nullptr, cipher.data(), len, cipher.data() + len, aad.data(), aad.size(),
               nonce.data(), key.data()) == 0;
}

namespace {

// Padding, junk, header values and timer jitter want a few random bytes for almost every
// datagram; asking the system for each would cost a system call per packet. Each thread draws
// them from its own pool, refilled from the system generator a kilobyte at a time, and the
// bytes handed out are erased from the pool.
class RandomPool {
public:
    ~RandomPool() { sodium_memzero(pool_, sizeof pool_); }
    void take(std::uint8_t* out, std::size_t n) {
        while (n > 0) {
            if (used_ == sizeof pool_) {
                randombytes_buf(pool_, sizeof pool_);
                used_ = 0;
            }
            // A request may span refills: 1500 bytes from an empty pool take 1024, refill, take
            // 476 more and leave used_ at 476.
            const std::size_t k = std::min(n, sizeof pool_ - used_);
            std::memcpy(out, pool_ + used_, k);
            sodium_memzero(pool_ + used_, k);
            used_ += k;
            out += k;
            n -= k;
        }
    }

private:
    std::uint8_t pool_[1024];
    // Starts as fully used, so the first take fills the pool before any byte is copied out of it.
    std::size_t used_ = sizeof pool_;
};

RandomPool& randomPool() {
    // One pool for each thread needs no lock, and its destructor wipes the unused bytes when the
    // thread ends.
    thread_local RandomPool pool;
    return pool;
}

}  // namespace

void randomBytes(std::span<std::uint8_t> out) {
    if (!out.empty()) {
        randomPool().take(out.data(), out.size());
    }
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
    // Also keeps 0 from reaching the remainder operations below.
    if (upperBound < 2) {
        return 0;
    }
    // Rejection sampling: values from the incomplete last span would favour small results.
    const std::uint32_t limit = static_cast<std::uint32_t>(-upperBound) % upperBound;
    // limit is 2^32 mod upperBound, and the draws below it are thrown away. For 10 it is 6, which
    // leaves 4294967290 values, a multiple of 10, so each result is equally likely. For a power of
    // two it is 0 and the first draw is taken.
    for (;;) {
        std::uint32_t r = 0;
        randomPool().take(reinterpret_cast<std::uint8_t*>(&r), sizeof r);
        if (r >= limit) {
            return r % upperBound;
        }
    }
}

bool constantTimeEqual(Bytes a, Bytes b) {
    // Only the contents are compared in constant time; a difference in length returns at once.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(void* data, std::size_t size) {
    // Unlike a plain memset, this is not optimised away when the buffer is about to go out of use.
    sodium_memzero(data, size);
}

std::array<std::uint8_t, kTimestampSize> tai64nNow() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    // A TAI64 label counts from 2^62, and the added 10 is the offset between TAI and UTC at the
    // start of 1970. Later leap seconds are not added.
    const std::uint64_t secs = 0x400000000000000aULL + duration_cast<seconds>(now).count();
    // Whole microseconds only: finer nanoseconds would let an observer fingerprint the clock.
    const auto nanos =
        static_cast<std::uint32_t>(duration_cast<microseconds>(now % seconds(1)).count() * 1000);
    std::array<std::uint8_t, kTimestampSize> out{};
    for (int i = 0; i < 8; ++i) {
        // Most significant byte first, so comparing two stamps byte by byte also orders them by
        // time.
        out[i] = static_cast<std::uint8_t>(secs >> (56 - 8 * i));
    }
    // For example, a fraction of 0.234567891 seconds has become 234567000, or 0x0dfb3558, and is
    // stored as 0d fb 35 58.
    for (int i = 0; i < 4; ++i) {
        out[8 + i] = static_cast<std::uint8_t>(nanos >> (24 - 8 * i));
    }
    return out;
}

}  // namespace vamu::awg
