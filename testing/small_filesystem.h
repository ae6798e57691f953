#pragma once
// A real filesystem of a few KiB (tmpfs) mounted on a fresh folder for the life of the object,
// so tests can fill a disk or make a folder read-only for real. Mounting needs root; without
// it `unavailable()` says why and tests skip.

#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <string>

namespace vamu::testing {

class SmallFilesystem {
public:
    explicit SmallFilesystem(int kib = 64) {
        if (::geteuid() != 0) {
            why_ = "mounting a small filesystem needs root";
            return;
        }
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = "cannot mount tmpfs";
        }
    }
    ~SmallFilesystem() {
        if (why_.empty()) {
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
        }
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    const std::string& unavailable() const { return why_; }
    QString path() const { return dir_.path(); }

    // Takes every free byte with a filler file: writes of a page, then of single bytes, until
    // the filesystem refuses. True when it ended full.
    bool fill() {
        QFile filler(path() + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            return false;
        }
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
        return filler.error() != QFileDevice::NoError;
    }
    void release() { QFile::remove(path() + QStringLiteral("/.filler")); }

    // Remounts read-only (or read-write again).
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr, flags,
                       nullptr) == 0;
    }

private:
    QTemporaryDir dir_;
    std::string why_;
};

}  // namespace vamu::testing

#define VAMU_REQUIRE_SMALL_FILESYSTEM(fs)       \
    do {                                        \
        if (!(fs).unavailable().empty()) {      \
            GTEST_SKIP() << (fs).unavailable(); \
        }                                       \
    } while (0)
