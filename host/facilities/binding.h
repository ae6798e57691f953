#pragma once
// The device binding id: 32 random bytes created once per user on this machine and kept in the
// user's credential store (a private file on Linux), handed to the app as 64 lowercase
// hexadecimal characters. Nothing of it stays in memory between calls.

#include <cstddef>
#include <optional>
#include <string>

#include "app/core/utils/hex.h"

namespace vamu::host {

inline constexpr std::size_t kBindingBytes = 32;

// The id, or nothing when the store cannot be read or written, or holds a value of another
// length (which is left as it is). Creates the value when there is none yet.
std::optional<std::string> deviceBindingId();

// The bytes in stored order, high half of each byte first, in lower case.
inline std::string formatBindingId(const unsigned char (&bytes)[kBindingBytes]) {
    return lowerHex(bytes, kBindingBytes);
}

}  // namespace vamu::host
