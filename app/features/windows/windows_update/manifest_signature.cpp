/*
 * Checks a detached Ed25519 signature over a manifest's bytes with OpenSSL. The hex key is decoded
 * and the signature's length checked before an OpenSSL object is made. Each failure ends in the
 * same false, so a caller cannot tell a malformed key from a wrong signature.
 */
#include "app/features/windows/windows_update/manifest_signature.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>

#include "app/core/utils/hex.h"

namespace vamu::update {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::optional<std::array<unsigned char, 32>> rawKey(std::string_view hex) {
    if (hex.size() != 64) {
        return std::nullopt;
    }
    std::array<unsigned char, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexDigitValue(hex[2 * i]);
        const int low = hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
        key[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return key;
}

}  // namespace

bool manifestSigned(const QByteArray& manifest, const QByteArray& signature,
                    std::string_view publicKey) {
    const auto raw = rawKey(publicKey);
    if (!raw || signature.size() != kSignatureBytes) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest type stays null because Ed25519 does its own hashing; naming one makes the
    // initialisation fail.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 takes the whole message in one call. Only 1 means a match; errors can be negative,
    // so a plain truth test would accept them.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<std::size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(manifest.constData()),
                            static_cast<std::size_t>(manifest.size())) == 1;
}

}  // namespace vamu::update
