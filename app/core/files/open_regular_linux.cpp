/*
 * Opens, syncs and places files through raw POSIX calls, so that each check and its action are one
 * kernel step. openRegular hands a checked descriptor to a QFile, and syncFile later flushes that
 * same descriptor. replaceFile and linkNew put a finished file under its final name, and
 * syncFolder then makes that name durable. Failed system calls mostly become an IoError carrying
 * errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/core/errors/failure.h"
#include "app/core/files/open_regular.h"

namespace vamu::files {

namespace {
[[noreturn]] void failErrno(const char* what, const QString& path, int code) {
    throw IoError(std::string(what) + " " + path.toStdString() + ": " + std::strerror(code), code);
}
}  // namespace

bool openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode, bool create) {
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a pipe
    // with no peer from stalling the open.
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    flags |= mode.testFlag(QIODevice::WriteOnly) ? O_WRONLY | O_APPEND : O_RDONLY;
    if (create) {
        flags |= O_CREAT;
    }
    const int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0) {
        const int code = errno;
        // With `create` set, ENOENT means a parent folder is missing, so it is an error and not a
        // plain "no".
        if (code == ENOENT && !create) {
            return false;
        }
        failErrno("cannot open", path, code);
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so the name cannot be swapped between check
    // and use.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw IoError("not a regular file: " + path.toStdString());
    }
    // Regular files never block; the flag only kept the open itself from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From success on, QFile owns the descriptor and closes it; until then every exit must close
    // it by hand.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw IoError("cannot open " + path.toStdString());
    }
    return true;
}

void syncFile(QFile& file) {
    if (::fsync(file.handle()) != 0) {
        failErrno("cannot sync", file.fileName(), errno);
    }
}

void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        failErrno("cannot open", folder, errno);
    }
    const bool synced = ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    const int code = errno;
    ::close(fd);
    if (!synced) {
        failErrno("cannot sync", folder, code);
    }
}

void replaceFile(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        failErrno("cannot replace", to, errno);
    }
}

bool linkNew(const QString& from, const QString& to) {
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return true;
    }
    // The kernel tests and takes the name in one step, so a file appearing at the last moment is
    // still kept.
    if (errno == EEXIST) {
        return false;
    }
    failErrno("cannot create", to, errno);
}

bool makePrivateFolder(const QString& folder) {
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace vamu::files
