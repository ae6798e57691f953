#include "app/core/files/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/core/errors/failure.h"

namespace vamu::files {

namespace {
[[noreturn]] void fail(const char* what, const QString& path, const QString& reason) {
    throw IoError(std::string(what) + " " + path.toStdString() + ": " + reason.toStdString());
}
}  // namespace

void ensureFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        fail("cannot create", folder, QStringLiteral("mkpath failed"));
    }
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail("cannot write", path, file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        fail("cannot write", path, file.errorString());
    }
}

std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (file.size() > maxBytes) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail("cannot read", path, file.errorString());
    }
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        return std::nullopt;
    }
    return bytes;
}

void appendOrReplace(const QString& path, const QByteArray& bytes, qint64 limit) {
    QFile file(path);
    const bool replace = file.exists() && QFileInfo(path).size() > limit;
    const auto mode = replace ? QIODevice::WriteOnly | QIODevice::Truncate
                              : QIODevice::WriteOnly | QIODevice::Append;
    if (!file.open(mode)) {
        fail("cannot write", path, file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        fail("cannot write", path, file.errorString());
    }
}

}  // namespace vamu::files
