// libFuzzer target: the beta channel's release manifest as the update check reads it, through
// the bounded reader and the manifest's rules. A release it accepts must carry what the download
// relies on: a version newer than the running one, a digest of 64 lower-case hexadecimal digits
// and a size within the installer limit.
// fuzz-source: app/core/json/json_reader.cpp
// fuzz-source: app/features/windows/windows_update/windows_release.cpp
// fuzz-source: app/features/windows/windows_update/file_digest.cpp
// fuzz-libs: Qt6Core libcrypto
// fuzz-seeds: fuzz/seeds/manifest

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_update/windows_release.h"

using namespace vamu::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kManifestLimit) {
        return 0;  // the fetch never reads more
    }
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<WindowsRelease> release;
    try {
        release = WindowsRelease::parse(vamu::json::readJson(text));
    } catch (const vamu::FormatError&) {
        return 0;
    }
    if (!release) {
        return 0;
    }
    const auto version = versionNumber(release->version);
    if (!version || *version <= *versionNumber(kRunningVersion)) {
        std::abort();
    }
    if (release->sha256.size() != 64 ||
        release->sha256.find_first_not_of("0123456789abcdef") != std::string::npos) {
        std::abort();
    }
    if (release->bytes <= 0 || release->bytes > kMaxInstallerBytes) {
        std::abort();
    }
    if (release->filename() != "Vamunet-Windows-x64-Beta-" + release->version + "-Setup.exe") {
        std::abort();
    }
    return 0;
}
