#pragma once
// The optional signature of the release manifest: a detached Ed25519 signature of the
// manifest's exact bytes, checked against the public key the deployment was built with.

#include <QByteArray>
#include <string_view>

namespace vamu::update {

// The signature file beside the manifest: the 64 raw signature bytes.
inline constexpr char kSignatureName[] = "windows-beta.json.sig";
inline constexpr qsizetype kSignatureBytes = 64;

// `publicKey`: the 32-byte Ed25519 public key as 64 hexadecimal digits. A malformed key
// verifies nothing.
bool manifestSigned(const QByteArray& manifest, const QByteArray& signature,
                    std::string_view publicKey);

}  // namespace vamu::update
