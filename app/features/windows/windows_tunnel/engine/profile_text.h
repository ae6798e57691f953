#pragma once
// Text decoding shared by the profile parsers. Profiles come from the service and are treated
// as untrusted: every decoder either yields well-formed UTF-8 or fails with a FormatError, so
// nothing malformed ever reaches the engine document.

#include <string>
#include <string_view>

namespace vamu::tunnel {

// Undoes "%XX" escapes. A "%" not followed by two hexadecimal digits is a FormatError; "+"
// stays "+".
std::string percentDecode(std::string_view text);

// Base64 as share links write it: percent-escapes undone first, "-" and "_" read as "+" and
// "/", missing "=" at the end tolerated. Anything else that is not base64 is a FormatError.
std::string lenientBase64(std::string_view text);

// Returns `bytes` unchanged when they are well-formed UTF-8, else fails with a FormatError.
std::string requireUtf8(std::string bytes);
bool isUtf8(std::string_view bytes);

// Digits with an optional sign, nothing else, within 64 bits.
bool parseDecimal(std::string_view text, long long& value);

}  // namespace vamu::tunnel
