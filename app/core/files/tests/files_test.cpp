#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/errors/failure.h"
#include "app/core/files/app_folder.h"
#include "app/core/files/files.h"

namespace vamu::files {
namespace {

TEST(AppFolderTest, XdgDataHomeWhenAbsoluteElseTheHomeDefault) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(appDataFolder(), "/srv/data/Vamunet");
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(appDataFolder(), QDir::homePath() + "/.local/share/Vamunet");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(appDataFolder(), QDir::homePath() + "/.local/share/Vamunet");
    if (!saved.isNull()) {
        qputenv("XDG_DATA_HOME", saved);
    }
}

TEST(FilesTest, ReadLimitsAndWholeWrites) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/a/b/f.json";
    EXPECT_FALSE(readWhole(path, 10));
    EXPECT_THROW(writeWhole(path, "x"), IoError);  // no folder yet
    ensureFolder(dir.path() + "/a/b");
    writeWhole(path, "0123456789");
    EXPECT_EQ(readWhole(path, 10), QByteArray("0123456789"));
    EXPECT_FALSE(readWhole(path, 9));
    writeWhole(path, "short");
    EXPECT_EQ(readWhole(path, 10), QByteArray("short"));
}

}  // namespace
}  // namespace vamu::files
