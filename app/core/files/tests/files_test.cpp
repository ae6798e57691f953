/*
 * Checks the file layer against a real file system: size limits, permissions, names that are not
 * regular files, full disks and read-only folders. Each test works in its own temporary folder or
 * small file system, and the helpers read and write through plain QFile or stat, so the results do
 * not rest on the functions under test. After failed writes the tests look at both the old content
 * and the folder listing, since a leftover staged file is a failure too.
 */
#include "app/core/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/core/errors/failure.h"
#include "app/core/files/app_folder.h"
#include "testing/small_filesystem.h"

namespace vamu::files {
namespace {

// An unreadable file gives the marker "<missing>", so a comparison fails with a readable text
// instead of passing for an empty file.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT here leaves only this helper; the calling test runs on, already marked as
// failed.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every name in `folder`, so a staged file left behind shows.
QStringList namesIn(const QString& folder) {
    // Hidden is needed for names that begin with a dot, and System for entries such as pipes and
    // broken links, which QDir::Files alone passes over.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits, so the result compares directly with values such as 0700
    // or 0600.
    return st.st_mode & 0777;
}

// The three different answers within one process also mean that appDataFolder may not keep its
// first result.
TEST(AppFolderTest, XdgDataHomeWhenAbsoluteElseTheHomeDefault) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(appDataFolder(), "/srv/data/Vamunet");
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(appDataFolder(), QDir::homePath() + "/.local/share/Vamunet");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(appDataFolder(), QDir::homePath() + "/.local/share/Vamunet");
    // A null array means the variable was not set before, and then it stays unset; otherwise the
    // old value is put back for the tests that follow.
    if (!saved.isNull()) {
        qputenv("XDG_DATA_HOME", saved);
    }
}

TEST(FilesTest, ReadLimitsAndWholeWrites) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/a/b/f.json";
    // The parent folders are missing as well, and that still counts as "no file", not as an error.
    EXPECT_FALSE(readWhole(path, 10));
    EXPECT_THROW(writeWhole(path, "x"), IoError);  // no folder yet
    ensureFolder(dir.path() + "/a/b");
    writeWhole(path, "0123456789");
    // The limit is inclusive: the ten bytes are read with a limit of 10 and refused with 9.
    EXPECT_EQ(readWhole(path, 10), QByteArray("0123456789"));
    EXPECT_FALSE(readWhole(path, 9));
    writeWhole(path, "short");
    EXPECT_EQ(readWhole(path, 10), QByteArray("short"));
    EXPECT_EQ(namesIn(dir.path() + "/a/b"), QStringList{"f.json"});
}

TEST(FilesTest, TheFolderAndItsFilesAreTheOwnersOnly) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/parent/Vamunet";
    ensureFolder(folder);
    // Only the last level is checked; nothing is promised here about the mode of "parent".
    EXPECT_EQ(modeOf(folder), 0700u);
    writeWhole(folder + "/whole", "w");
    EXPECT_TRUE(writeNew(folder + "/new", "n"));
    appendOrReplace(folder + "/log", "l\n", 100);
    // One file from each of the three ways to create one, since each must set the mode itself.
    for (const char* name : {"whole", "new", "log"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modeOf(folder + "/" + name), 0600u);
    }
}

TEST(FilesTest, WriteNewNeverReplacesAndLeavesNoStagedFile) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/id";
    EXPECT_TRUE(writeNew(path, "first"));
    EXPECT_FALSE(writeNew(path, "second"));
    EXPECT_EQ(contentOf(path), "first");
    EXPECT_EQ(namesIn(dir.path()), QStringList{"id"});
}

// A pipe or a device under one of the client's names fails at once instead of blocking the
// open (a reader waits for a writer on a FIFO, forever).
TEST(FilesTest, ANonRegularFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/preferences.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(readWhole(fifo, 100), IoError);
    EXPECT_THROW(appendOrReplace(fifo, "line\n", 100), IoError);
    EXPECT_THROW(readWhole(dir.path(), 100), IoError);  // a folder
    // The link's target does not exist, so an append that followed the link would create
    // "elsewhere"; the check below shows that it did not.
    QFile::link(dir.path() + "/elsewhere", dir.path() + "/link");
    EXPECT_THROW(appendOrReplace(dir.path() + "/link", "line\n", 100), IoError);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/elsewhere"));
    // Replacing puts a regular file in place of the pipe.
    writeWhole(fifo, "{}");
    EXPECT_EQ(readWhole(fifo, 100), QByteArray("{}"));
}

TEST(FilesTest, AFullDiskLeavesTheOldFileWholeAndIsReported) {
    testing::SmallFilesystem fs(32);
    VAMU_REQUIRE_SMALL_FILESYSTEM(fs);
    const QString path = fs.path() + "/preferences.json";
    writeWhole(path, "old and whole");
    // The old file must be written before this point; the failures expected below mean nothing
    // unless the disk is really full.
    ASSERT_TRUE(fs.fill());
    EXPECT_THROW(writeWhole(path, QByteArray(3000, 'n')), IoError);
    EXPECT_EQ(contentOf(path), "old and whole");
    EXPECT_THROW(writeNew(fs.path() + "/windows-id", "win-id"), IoError);
    EXPECT_FALSE(QFileInfo::exists(fs.path() + "/windows-id"));
    // The only other name allowed is ".filler"; a staged file left by either failed write would
    // show up as a third.
    EXPECT_EQ(namesIn(fs.path()), (QStringList{".filler", "preferences.json"}));

    fs.release();
    // Once space is back the same path can be written again, so the failed attempts left nothing
    // in the way.
    writeWhole(path, "new");
    EXPECT_EQ(contentOf(path), "new");
}

TEST(FilesTest, AFullDiskLeavesNoPartialLogLine) {
    testing::SmallFilesystem fs(32);
    VAMU_REQUIRE_SMALL_FILESYSTEM(fs);
    const QString log = fs.path() + "/vpn-events.log";
    // The log's last page has room for 10 more bytes once the disk is full.
    const QByteArray before(4096 - 10, 'x');
    put(log, before);
    ASSERT_TRUE(fs.fill());
    // The line has 48 bytes, of which only 10 fit, so the write can fail halfway. The limit of 1
    // << 20 is far above the 4086 bytes present, so this takes the append path, not the replacing
    // one.
    EXPECT_THROW(appendOrReplace(log, "2026-01-01T00:00:00.000Z a line longer than ten\n", 1 << 20),
                 IoError);
    EXPECT_EQ(contentOf(log), before);
}

TEST(FilesTest, AReadOnlyFolderFailsEveryWriteAndKeepsTheFiles) {
    testing::SmallFilesystem fs(32);
    VAMU_REQUIRE_SMALL_FILESYSTEM(fs);
    const QString path = fs.path() + "/preferences.json";
    writeWhole(path, "old");
    ASSERT_TRUE(fs.setReadOnly(true));
    EXPECT_THROW(writeWhole(path, "new"), IoError);
    EXPECT_THROW(writeNew(fs.path() + "/windows-id", "id"), IoError);
    EXPECT_THROW(appendOrReplace(fs.path() + "/vpn-events.log", "line\n", 100), IoError);
    EXPECT_THROW(ensureFolder(fs.path() + "/sub"), IoError);
    // Reading needs no write access, so it must keep working while every write fails.
    EXPECT_EQ(readWhole(path, 100), QByteArray("old"));
    ASSERT_TRUE(fs.setReadOnly(false));
}

}  // namespace
}  // namespace vamu::files
