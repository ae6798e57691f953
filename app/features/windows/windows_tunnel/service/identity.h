#pragma once
// The device's identity: the random token, the device id kept in `windows-id`, and the checks
// on the host's device binding id.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace vamu::tunnel {

// 24 bytes of the system's secure random source in URL-safe Base64: 32 characters, no "=".
std::string token();

// "win-" and 32 URL-safe Base64 characters, nothing else.
bool isDeviceId(std::string_view text);

// The device id in `folder`/windows-id, made on first use. A file that is not exactly a
// device id fails with FormatError and is left as it is, every time, until mended or removed.
std::string deviceId(const QString& folder);

// The binding id the host gave: present and 64 characters, else FormatError.
const std::string& checkBindingId(const std::optional<std::string>& bindingId);

}  // namespace vamu::tunnel
