#pragma once
// The host's command line: the switches it looks for and the argument list it hands to the
// app library.

#include <string>
#include <string_view>
#include <vector>

namespace vamu::host {

inline constexpr std::string_view kStartupSwitch = "--startup";
inline constexpr std::string_view kSmokeSwitch = "--vamu-preview-smoke";

// Every argument after the program name, as UTF-8, in order. An argument that cannot be
// converted becomes an empty text; a command line that cannot be split gives an empty list.
std::vector<std::string> entryArguments(int argc, char** argv);

// The host looks for its switches as substrings of the command line after the program name.
bool commandLineHas(const std::vector<std::string>& arguments, std::string_view sw);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace vamu::host
