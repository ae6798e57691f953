#pragma once
// Small whole-file operations for the client's own files in its data folder. Failures of the
// file system are IoError. Files are only ever opened when they are regular files, and without
// waiting: a pipe or device planted under one of the names fails at once instead of hanging
// the client.

#include <QByteArray>
#include <QString>
#include <optional>

namespace vamu::files {

// Creates `folder` with its parents when missing; the folder itself is made readable only by
// its owner. An existing folder is left as it is.
void ensureFolder(const QString& folder);

// Replaces the file's content with `bytes`: written to a new file beside it, flushed and
// synced, then renamed over it. A crash leaves the old or the new file, never half of one; a
// failed write (a full disk, a read-only folder) leaves the old file whole and is an IoError.
void writeWhole(const QString& path, const QByteArray& bytes);

// Creates `path` with `bytes` when the name is free, with the same care as writeWhole; a file
// that is already there (even one that appeared meanwhile) is never replaced. False when it
// was there.
bool writeNew(const QString& path, const QByteArray& bytes);

// The file's content; none when it does not exist or is longer than `maxBytes`.
std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes);

// Appends `bytes`, or, when the file is already longer than `limit`, replaces it by them. A
// failed write is cut off again, so no partial line is left behind.
void appendOrReplace(const QString& path, const QByteArray& bytes, qint64 limit);

}  // namespace vamu::files
