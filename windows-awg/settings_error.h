// The device's refusal of a settings text. Its wording is chosen so that the helper's exit
// code, found by keywords in the text, names the key at fault.
#pragma once

#include <stdexcept>
#include <string>

namespace vamu::awg {

class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace vamu::awg
