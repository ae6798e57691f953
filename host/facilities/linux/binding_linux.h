#pragma once
// The Linux store of the device binding id: one file of exactly 32 bytes, readable and
// writable by the user alone.

#include <optional>
#include <string>

namespace vamu::host {

inline constexpr char kBindingFileName[] = "device-v1";

// The id kept in `folder` (created when missing), by the rules of `deviceBindingId`.
std::optional<std::string> deviceBindingIdIn(const std::string& folder);

}  // namespace vamu::host
