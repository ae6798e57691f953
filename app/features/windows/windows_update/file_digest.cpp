/*
 * Feeds a file through one OpenSSL SHA-256 context, chunk by chunk in file order, and returns the
 * digest as lower-case hex. A failure at the open, a read or a digest step gives no value, so a
 * caller never gets the digest of only part of a file.
 */
#include "app/features/windows/windows_update/file_digest.h"

#include <openssl/evp.h>

#include <QFile>
#include <array>
#include <memory>
#include <vector>

#include "app/core/utils/hex.h"

namespace vamu::update {

namespace {
struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
}  // namespace

std::optional<std::string> sha256File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    // Large reads keep the per-call cost negligible next to the hashing itself.
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const qint64 n = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0) {
            return std::nullopt;
        }
        // Zero bytes read means the end of the file. An empty file leaves the loop here at once
        // and still gets a digest, that of empty input.
        if (n == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) {
            return std::nullopt;
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return std::nullopt;
    }
    return lowerHex(digest.data(), length);
}

}  // namespace vamu::update
