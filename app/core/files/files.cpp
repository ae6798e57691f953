#include "app/core/files/files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "app/core/errors/failure.h"
#include "app/core/files/open_regular.h"

namespace vamu::files {

namespace {

[[noreturn]] void fail(const char* what, const QString& path, const QString& reason) {
    throw IoError(std::string(what) + " " + path.toStdString() + ": " + reason.toStdString());
}

// A new file beside `path` holding `bytes`, flushed, synced and closed, so that renaming or
// linking it puts finished data in place. It is removed again unless it was kept.
class StagedFile {
public:
    StagedFile(const QString& path, const QByteArray& bytes)
        : file_(path + QStringLiteral(".XXXXXX")) {
        // Created exclusively and readable only by the owner.
        if (!file_.open()) {
            fail("cannot write", path, file_.errorString());
        }
        // Writes are buffered: a full disk may show only when the buffer is flushed.
        if (file_.write(bytes) != bytes.size() || !file_.flush()) {
            fail("cannot write", path, file_.errorString());
        }
        syncFile(file_);
        file_.close();
        if (file_.error() != QFileDevice::NoError) {
            fail("cannot write", path, file_.errorString());
        }
    }
    QString name() const { return file_.fileName(); }
    void keep() { file_.setAutoRemove(false); }

private:
    QTemporaryFile file_;
};

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

}  // namespace

void ensureFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent) || !makePrivateFolder(folder) || !QFileInfo(folder).isDir()) {
        fail("cannot create", folder, QStringLiteral("mkdir failed"));
    }
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    StagedFile staged(path, bytes);
    replaceFile(staged.name(), path);
    staged.keep();  // it is the file now
    syncFolder(folderOf(path));
}

bool writeNew(const QString& path, const QByteArray& bytes) {
    if (QFileInfo::exists(path)) {
        return false;
    }
    StagedFile staged(path, bytes);
    // The staged name goes when `staged` does; the data stays under `path`.
    const bool linked = linkNew(staged.name(), path);
    if (linked) {
        syncFolder(folderOf(path));
    }
    return linked;
}

std::optional<QByteArray> readWhole(const QString& path, qint64 maxBytes) {
    QFile file;
    if (!openRegular(file, path, QIODevice::ReadOnly, false)) {
        return std::nullopt;
    }
    if (file.size() > maxBytes) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        fail("cannot read", path, file.errorString());
    }
    if (bytes.size() > maxBytes) {
        return std::nullopt;
    }
    return bytes;
}

void appendOrReplace(const QString& path, const QByteArray& bytes, qint64 limit) {
    QFile file;
    // Unbuffered: a failed write leaves nothing behind in a buffer that a later flush or the
    // close could still append after the cut.
    openRegular(file, path, QIODevice::WriteOnly | QIODevice::Unbuffered, true);
    qint64 before = file.size();
    if (before > limit) {
        if (!file.resize(0)) {
            fail("cannot write", path, file.errorString());
        }
        before = 0;
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.resize(before);
        fail("cannot write", path, reason);
    }
}

}  // namespace vamu::files
