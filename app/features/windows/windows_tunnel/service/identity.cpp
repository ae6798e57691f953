#include "app/features/windows/windows_tunnel/service/identity.h"

#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <array>
#include <regex>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {

std::string token() {
    std::array<unsigned char, 24> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw StateError("no secure random source");
    }
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve(32);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    return out;
}

bool isDeviceId(std::string_view text) {
    static const std::regex form("^win-[A-Za-z0-9_-]{32}$");
    // std::regex's "$" also matches before a final line end in some modes; the length
    // check keeps "win-…\n" out whatever the engine does.
    return text.size() == 36 && std::regex_match(text.begin(), text.end(), form);
}

std::string deviceId(const QString& folder) {
    const QString path = folder + QStringLiteral("/windows-id");
    if (!QFile::exists(path)) {
        if (!QDir().mkpath(folder)) {
            throw IoError("cannot create " + folder.toStdString());
        }
        QFile file(path);
        // NewOnly: a file that appeared meanwhile is kept, never overwritten.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const std::string id = "win-" + token();
            if (file.write(id.data(), static_cast<qint64>(id.size())) != 36 || !file.flush()) {
                throw IoError("cannot write " + path.toStdString());
            }
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw IoError("cannot read " + path.toStdString());
    }
    const QByteArray text = file.read(4096);
    const std::string id(text.constData(), static_cast<std::size_t>(text.size()));
    if (!isDeviceId(id)) {
        throw FormatError("windows-id is damaged");
    }
    return id;
}

const std::string& checkBindingId(const std::optional<std::string>& bindingId) {
    if (!bindingId || bindingId->size() != 64) {
        throw FormatError("device binding id is not 64 characters");
    }
    return *bindingId;
}

}  // namespace vamu::tunnel
