#pragma once
// Small whole-file operations for the client's own files in its data folder. Failures of the
// file system are IoError.

#include <QByteArray>
#include <QString>
#include <optional>

namespace vamu::files {

// Creates `folder` with its parents when missing.
void ensureFolder(const QString& folder);

// Replaces the file's content with `bytes` in one step (a crash leaves the old or the new file,
// never half of one).
void writeWhole(const QString& path, const QByteArray& bytes);

// The file's content; none when it does not exist or is longer than `maxBytes`.
std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes);

// Appends `bytes`, or, when the file is already longer than `limit`, replaces it by them.
void appendOrReplace(const QString& path, const QByteArray& bytes, qint64 limit);

}  // namespace vamu::files
