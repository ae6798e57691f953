#pragma once
// The rules of the beta channel's release manifest: which manifests are well formed, which
// release is newer than the running build, and the app configuration's newer-build notice.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vamu::update {

inline constexpr char kRunningVersion[] = "9.20";
// The build number the app configuration's "windowsLatestBuild" is compared with.
inline constexpr int kRunningBuild = 9;
inline constexpr std::int64_t kMaxInstallerBytes = 209'715'200;  // 200 MiB
inline constexpr std::size_t kManifestLimit = 8192;
inline constexpr char kManifestName[] = "windows-beta.json";

// major × 10000 + minor for a version text of the form "major.minor" (major 1–9999, minor
// 0–9999, neither with a leading zero); none for any other text. The minor part is a whole
// number, so 9.3 < 9.20 < 9.100.
std::optional<std::int64_t> versionNumber(std::string_view version);

// A newer release found in the manifest.
struct WindowsRelease {
    std::string version;  // as written in the manifest
    std::string sha256;   // 64 lower-case hexadecimal digits
    std::int64_t bytes = 0;

    // "Vamunet-Windows-x64-Beta-" + version + "-Setup.exe"
    std::string filename() const;
    QString qFilename() const { return QString::fromStdString(filename()); }

    // The release the manifest announces when it is newer than the running build, none when it
    // is not. A manifest that breaks any rule fails with FormatError naming the first member
    // that does, tested in the order platform, channel, version, sha256, bytes.
    static std::optional<WindowsRelease> parse(const nlohmann::ordered_json& value);

    // The file is exactly `bytes` long and its SHA-256 digest is `sha256`. A file that cannot be
    // read does not verify.
    bool verifies(const QString& file) const;

    bool operator==(const WindowsRelease&) const = default;
};

// The app configuration announces a newer Windows build: its "windowsLatestBuild" is an integer
// greater than the running build. Texts and numbers written with a fraction or an exponent do
// not count, so the configuration must be read with a reader that keeps 10 and 10.0 apart (Qt's
// JSON classes do not).
bool windowsUpdate(const nlohmann::ordered_json& appConfig);

}  // namespace vamu::update
