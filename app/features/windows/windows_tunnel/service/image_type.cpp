/*
 * Tells a picture's format from its size and leading bytes alone, and builds the data URL only for
 * a picture recognised that way.
 */
#include "app/features/windows/windows_tunnel/service/image_type.h"

namespace vamu::tunnel {

std::optional<std::string> imageType(const QByteArray& bytes) {
    // Both bounds are inclusive: exactly 8 bytes and exactly 5 MiB go on to the signature checks.
    if (bytes.size() < 8 || bytes.size() > kMaxImageBytes) {
        return std::nullopt;
    }
    if (bytes.startsWith(QByteArray::fromHex("ffd8ff"))) {
        return "image/jpeg";
    }
    if (bytes.startsWith(QByteArray::fromHex("89504e470d0a1a0a"))) {
        return "image/png";
    }
    return std::nullopt;
}

QString imageDataUrl(const QByteArray& bytes) {
    const auto type = imageType(bytes);
    if (!type) {
        return {};
    }
    return QStringLiteral("data:") + QString::fromStdString(*type) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

}  // namespace vamu::tunnel
