#include "app/features/windows/windows_tunnel/service/identity.h"

#include <openssl/rand.h>

#include <array>
#include <regex>

#include "app/core/errors/failure.h"
#include "app/core/files/files.h"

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
    files::ensureFolder(folder);
    // Written in full and synced before it takes the name, so a crash never leaves an empty
    // id behind; one that appeared meanwhile is kept, never overwritten.
    files::writeNew(path, QByteArray::fromStdString("win-" + token()));
    const std::optional<QByteArray> text = files::readWhole(path, 4096);
    if (!text) {
        throw FormatError("windows-id is damaged");
    }
    const std::string id = text->toStdString();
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
