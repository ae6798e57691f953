#pragma once
// The platform part of the file layer: opening only regular files, without blocking, pushing
// written data to the disk, and putting a finished file in place.

#include <QFile>
#include <QString>

namespace vamu::files {

// Opens `path` in `file` with `mode` (read or append) when it is a regular file, creating it
// (owner-only) when `create` is set. False when it does not exist and `create` is not set.
// Anything that is not a regular file, and any other failure, is an IoError.
bool openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode, bool create);

// Writes the file's data through to the disk; IoError when that fails.
void syncFile(QFile& file);

// Makes a rename or link inside `folder` durable, where the platform needs it.
void syncFolder(const QString& folder);

// Renames `from` over `to` in one step.
void replaceFile(const QString& from, const QString& to);

// Gives the file `from` the second name `to` when that name is free; false when it is taken.
bool linkNew(const QString& from, const QString& to);

// Creates the last level of `folder` readable only by its owner (its parents exist).
bool makePrivateFolder(const QString& folder);

}  // namespace vamu::files
