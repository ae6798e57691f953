/*
 * Turns a release manifest into a checked WindowsRelease, compares versions, and tests a
 * downloaded file against the release. Each rule has a small helper that either answers yes or no
 * or throws FormatError, and parse calls them in a fixed order, so the first broken member decides
 * the message. The version comparison comes last: a malformed manifest fails even when its version
 * is old. What parse returns is what verifies later relies on, namely an exact size and a
 * lower-case digest.
 */
#include "app/features/windows/windows_update/windows_release.h"

#include <QFileInfo>

#include "app/core/errors/failure.h"
#include "app/core/platform/update_location.h"
#include "app/features/windows/windows_update/file_digest.h"

namespace vamu::update {

using Json = nlohmann::ordered_json;

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// One to four digits without a leading zero ("0" alone only when `zeroAllowed`).
std::optional<std::int64_t> part(std::string_view text, bool zeroAllowed) {
    // Four digits at most keep a part below 10000, so a minor number can never spill over into the
    // major.
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    if (text.front() == '0' && !(zeroAllowed && text.size() == 1)) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    for (char c : text) {
        if (!digit(c)) {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// Accepts both cases; parse converts to lower case afterwards.
bool hexDigest(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    return true;
}

// Returns a reference into the manifest, which must outlive it.
const Json& member(const Json& manifest, const char* key) {
    auto it = manifest.find(key);
    if (it == manifest.end()) {
        throw FormatError(std::string("manifest lacks \"") + key + "\"");
    }
    return *it;
}

std::string text(const Json& manifest, const char* key) {
    const Json& value = member(manifest, key);
    if (!value.is_string()) {
        throw FormatError(std::string("manifest \"") + key + "\" is not a text");
    }
    return value.get<std::string>();
}

// An integer from 1 to 200 MiB; the JSON reader keeps large positive numbers unsigned.
bool inInstallerRange(const Json& bytes) {
    if (bytes.is_number_unsigned()) {
        const auto n = bytes.get<std::uint64_t>();
        return n >= 1 && n <= static_cast<std::uint64_t>(kMaxInstallerBytes);
    }
    // Reached for signed integers: negative numbers, and small ones built in C++ from an int.
    if (bytes.is_number_integer()) {
        const auto n = bytes.get<std::int64_t>();
        return n >= 1 && n <= kMaxInstallerBytes;
    }
    return false;
}

}  // namespace

std::optional<std::int64_t> versionNumber(std::string_view version) {
    // Splits at the first dot. In "9.2.1" the minor part is then "2.1", which fails on its second
    // character.
    const auto dot = version.find('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    // A major of 0 is refused and a minor of 0 allowed, so "1.0" is 10000 and "0.1" gives none.
    const auto major = part(version.substr(0, dot), false);
    const auto minor = part(version.substr(dot + 1), true);
    if (!major || !minor) {
        return std::nullopt;
    }
    return *major * 10000 + *minor;
}

std::string WindowsRelease::filename() const {
    return platform::installerFileName(version);
}

std::optional<WindowsRelease> WindowsRelease::parse(const Json& value) {
    if (!value.is_object()) {
        throw FormatError("manifest is not an object");
    }
    if (text(value, "platform") != "windows-x64") {
        throw FormatError("manifest is not for windows-x64");
    }
    if (text(value, "channel") != "beta") {
        throw FormatError("manifest is not for the beta channel");
    }
    const std::string version = text(value, "version");
    const auto number = versionNumber(version);
    if (!number) {
        throw FormatError("manifest version is malformed");
    }
    std::string digest = text(value, "sha256");
    if (!hexDigest(digest)) {
        throw FormatError("manifest digest is malformed");
    }
    const Json& bytes = member(value, "bytes");
    if (!inInstallerRange(bytes)) {
        throw FormatError("manifest size is out of range");
    }
    // Equal counts as not newer, so the running version is never offered to itself.
    if (*versionNumber(kRunningVersion) >= *number) {
        return std::nullopt;
    }
    // verifies compares the digest as plain text, so its case has to be settled here.
    for (char& c : digest) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return WindowsRelease{version, digest, bytes.get<std::int64_t>()};
}

bool WindowsRelease::verifies(const QString& file) const {
    const QFileInfo info(file);
    // The cheap size test comes first, so a file of the wrong length is never hashed.
    if (!info.isFile() || info.size() != bytes) {
        return false;
    }
    const std::optional<std::string> digest = sha256File(file);
    return digest && *digest == sha256;
}

bool windowsUpdate(const Json& appConfig) {
    if (!appConfig.is_object()) {
        return false;
    }
    auto it = appConfig.find("windowsLatestBuild");
    if (it == appConfig.end() || !it->is_number_integer()) {
        return false;
    }
    // Unsigned values are compared as unsigned, since one above the signed range would otherwise
    // turn negative and go unannounced.
    return it->is_number_unsigned() ? it->get<std::uint64_t>() > kRunningBuild
                                    : it->get<std::int64_t>() > kRunningBuild;
}

}  // namespace vamu::update
