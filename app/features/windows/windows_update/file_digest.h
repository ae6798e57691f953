#pragma once
// SHA-256 of a file, read back as a stream so that no file is ever held in memory whole.

#include <QString>
#include <optional>
#include <string>

namespace vamu::update {

// The lower-case hexadecimal digest, none when the file cannot be opened or read to its end.
std::optional<std::string> sha256File(const QString& path);

}  // namespace vamu::update
