#include <io.h>
#include <windows.h>

#include <QDir>
#include <QFileInfo>

#include "app/core/errors/failure.h"
#include "app/core/files/open_regular.h"

namespace vamu::files {

// Windows keeps pipes out of the file namespace, so a plain open cannot hang; only the kind of
// the file is checked.
bool openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode, bool create) {
    const QFileInfo info(path);
    if (!info.exists() && !create) {
        return false;
    }
    if (info.exists() && (!info.isFile() || info.isSymLink())) {
        throw IoError("not a regular file: " + path.toStdString());
    }
    file.setFileName(path);
    if (mode.testFlag(QIODevice::WriteOnly)) {
        mode |= QIODevice::Append;
    }
    if (!file.open(mode)) {
        throw IoError("cannot open " + path.toStdString() + ": " +
                      file.errorString().toStdString());
    }
    return true;
}

void syncFile(QFile& file) {
    if (_commit(file.handle()) != 0) {
        throw IoError("cannot sync " + file.fileName().toStdString());
    }
}

// NTFS commits a rename with its metadata journal; there is no folder handle to sync.
void syncFolder(const QString&) {}

void replaceFile(const QString& from, const QString& to) {
    const std::wstring a = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring b = QDir::toNativeSeparators(to).toStdWString();
    if (!MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw IoError("cannot replace " + to.toStdString(), static_cast<int>(GetLastError()));
    }
}

bool linkNew(const QString& from, const QString& to) {
    const std::wstring a = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring b = QDir::toNativeSeparators(to).toStdWString();
    if (CreateHardLinkW(b.c_str(), a.c_str(), nullptr)) {
        return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return false;
    }
    throw IoError("cannot create " + to.toStdString(), static_cast<int>(code));
}

bool makePrivateFolder(const QString& folder) {
    // The folder inherits the user's own profile permissions under LOCALAPPDATA.
    return QDir().mkdir(folder) || QFileInfo(folder).isDir();
}

}  // namespace vamu::files
