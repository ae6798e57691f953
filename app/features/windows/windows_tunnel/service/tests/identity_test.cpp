/*
 * Checks the identity functions against real files. The device-id tests work in temporary folders
 * and compare what deviceId returns or throws with what is left on disk, mostly by calling it
 * twice, since the second call must meet the first one's file.
 */
#include "app/features/windows/windows_tunnel/service/identity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "app/core/errors/failure.h"
#include "testing/small_filesystem.h"

namespace vamu::tunnel {
namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // EXPECT does not stop the test: a file that fails to open is reported and read as empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(IdentityTest, TokensAreUrlSafeAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string t = token();
        ASSERT_EQ(t.size(), 32u);
        EXPECT_EQ(
            t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
        // The set drops repeats, so 200 entries at the end mean 200 different tokens.
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(IdentityTest, FreshDeviceIdIsWrittenOnceAndKept) {
    QTemporaryDir dir;
    // Neither level exists yet, so deviceId has to make both.
    const QString folder = dir.path() + "/nested/Vamunet";
    const std::string id = deviceId(folder);
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.rfind("win-", 0), 0u);
    EXPECT_EQ(readAll(folder + "/windows-id").toStdString(), id);
    EXPECT_EQ(deviceId(folder), id);
}

// A failed write never leaves an empty or partial id that would fail every later start: the
// name appears only with the whole id behind it.
TEST(IdentityTest, AFailedWriteLeavesNoIdAndTheNextStartMakesOne) {
    testing::SmallFilesystem fs(32);
    VAMU_REQUIRE_SMALL_FILESYSTEM(fs);
    const QString folder = fs.path() + "/Vamunet";
    // Made before the disk is filled, so that what fails is writing the id and not making the
    // folder.
    QDir().mkpath(folder);
    ASSERT_TRUE(fs.fill());
    EXPECT_THROW(deviceId(folder), IoError);
    // Hidden files count too, so a temporary file left behind would be noticed.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
    fs.release();
    const std::string id = deviceId(folder);
    EXPECT_TRUE(isDeviceId(id));
    // Qt reports the owner's rights a second time as the current user's; together they mean mode
    // 0600.
    EXPECT_EQ(QFile(folder + "/windows-id").permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"windows-id"});
}

TEST(IdentityTest, DamagedFileIsRejectedAndLeftAsItIs) {
    QTemporaryDir dir;
    // In turn: one character too many, one too few, a character outside the alphabet at the right
    // length, a prefix in the wrong case, and an empty file.
    const QByteArray cases[] = {"win-" + QByteArray(32, 'a') + "\n", "win-" + QByteArray(31, 'a'),
                                "win-" + QByteArray(31, 'a') + "=", "WIN-" + QByteArray(32, 'a'),
                                ""};
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        QFile f(dir.path() + "/windows-id");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        EXPECT_THROW(deviceId(dir.path()), FormatError);
        // The second call shows that the first neither repaired nor replaced the file.
        EXPECT_THROW(deviceId(dir.path()), FormatError);
        EXPECT_EQ(readAll(dir.path() + "/windows-id"), content);
    }
}

TEST(IdentityTest, BindingIdMustBe64Characters) {
    EXPECT_THROW(checkBindingId(std::nullopt), FormatError);
    // 63 and 65 enclose the one accepted length.
    EXPECT_THROW(checkBindingId(std::string(63, 'a')), FormatError);
    EXPECT_THROW(checkBindingId(std::string(65, 'a')), FormatError);
    EXPECT_EQ(checkBindingId(std::string(64, 'a')).size(), 64u);
}

}  // namespace
}  // namespace vamu::tunnel
