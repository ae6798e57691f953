#pragma once
#include <string>

namespace vamu::host {
// Full path of the running executable; empty when it cannot be told.
std::string executablePath();
}  // namespace vamu::host
