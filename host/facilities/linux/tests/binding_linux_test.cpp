/*
 * Runs deviceBindingIdIn against real files and checks both its answer and what it leaves on disk.
 * The value is 32 raw bytes in one file, answered as 64 lowercase hex digits. The fixture only
 * works out the paths below a temporary root, so each test first builds the state it needs there,
 * which may be nothing, a good value, a bad one or another kind of file. Failing cases expect an
 * empty answer, and most also check that what was in place survives.
 */
#if defined(__linux__)

#include "host/facilities/linux/binding_linux.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/facilities/linux/tests/other_user.h"
#include "testing/temporary_folder.h"

namespace vamu::host {
namespace {

namespace fs = std::filesystem;

class BindingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temporary_.path();
        // An empty root would turn the paths below into relative ones, under the working
        // directory.
        ASSERT_FALSE(root_.empty());
        // Other users may pass through, so a test can look at the file as one of them.
        fs::permissions(root_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // Both levels are only named here, so the first call has to create "data" as well as
        // "Vamunet".
        folder_ = (root_ / "data" / "Vamunet").string();
        file_ = fs::path(folder_) / kBindingFileName;
    }
    vamu::testing::TemporaryFolder temporary_{"vamu-binding"};

    void store(const std::vector<unsigned char>& bytes) {
        fs::create_directories(folder_);
        // The stream is a temporary that truncates on opening and closes at the end of the
        // statement, so repeated calls replace the value and the bytes are in the file before the
        // next call reads it.
        std::ofstream(file_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty string, so callers compare with a known value
    // or check the size.
    std::string contents(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::string hex(const std::string& bytes) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        // Unsigned, or bytes from 0x80 up could give a negative index; 0xf7 becomes "f7".
        for (unsigned char b : bytes) {
            out += digits[b >> 4];
            out += digits[b & 0x0f];
        }
        return out;
    }

    fs::path root_;
    std::string folder_;
    fs::path file_;
};

TEST_F(BindingFileTest, FirstCallCreatesAPrivateFileAndLaterCallsAnswerTheSame) {
    const auto id = deviceBindingIdIn(folder_);
    ASSERT_TRUE(id);
    ASSERT_EQ(id->size(), 64u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);

    const std::string stored = contents(file_);
    ASSERT_EQ(stored.size(), 32u);
    EXPECT_EQ(hex(stored), *id);
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    // The mask 07777 keeps the set-id and sticky bits too, so the mode must match exactly.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // Only the value is left behind, no half-written copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    // A restart of the program reads the same file again.
    EXPECT_EQ(deviceBindingIdIn(folder_), id);
    EXPECT_EQ(deviceBindingIdIn(folder_), id);
    EXPECT_EQ(contents(file_), stored);
}

TEST_F(BindingFileTest, ExistingValueIsReadAsStored) {
    std::vector<unsigned char> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The sum wraps at 256: f0, f7, fe, then 0x105 becomes 05. This covers high bytes and a
        // leading zero digit.
        bytes[i] = static_cast<unsigned char>(0xf0 + i * 7);
    }
    store(bytes);
    EXPECT_EQ(deviceBindingIdIn(folder_),
              "f0f7fe050c131a21282f363d444b525960676e757c838a91989fa6adb4bbc2c9");
}

TEST_F(BindingFileTest, NewUsersGetDifferentValues) {
    const auto first = deviceBindingIdIn(folder_);
    const auto second = deviceBindingIdIn((root_ / "other").string());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST_F(BindingFileTest, ValueOfAnotherLengthFailsEveryCallAndStaysUnchanged) {
    // 0 is a file that exists but is empty, 31 and 33 sit on either side of the right length, and
    // 64 is the length of the hex text.
    for (std::size_t length : {0u, 16u, 31u, 33u, 64u}) {
        SCOPED_TRACE(length);
        store(std::vector<unsigned char>(length, 0xab));
        const std::string before = contents(file_);
        EXPECT_FALSE(deviceBindingIdIn(folder_));
        // A second call would succeed if the first had quietly replaced the bad value.
        EXPECT_FALSE(deviceBindingIdIn(folder_));
        EXPECT_EQ(contents(file_), before);
    }
}

TEST_F(BindingFileTest, UnreadableFileFailsAndStaysUnchanged) {
    store(std::vector<unsigned char>(32, 0x11));
    fs::permissions(file_, fs::perms::none);
    // The other user can still pass through both folders, so the file's own mode is left to stop
    // the read.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(fs::path(folder_).parent_path(), fs::perms::owner_all | fs::perms::others_exec);
    {
        // Root reads everything; look at the file as an ordinary user does.
        const bool root = ::geteuid() == 0;
        // Changes only the identity used for file access; the effective user stays root, which is
        // what lets the later call switch back.
        if (root) {
            ::setfsuid(65534);
        }
        EXPECT_FALSE(deviceBindingIdIn(folder_));
        if (root) {
            ::setfsuid(0);
        }
    }
    // Readable again for the owner, so that the comparison below also works when the test is not
    // run as root.
    fs::permissions(file_, fs::perms::owner_read);
    EXPECT_EQ(contents(file_), std::string(32, '\x11'));
}

TEST_F(BindingFileTest, SomethingElseInThePlaceOfTheFileFails) {
    // A directory, and a link to a well-formed value: neither is taken nor replaced.
    fs::create_directories(file_);
    EXPECT_FALSE(deviceBindingIdIn(folder_));
    EXPECT_TRUE(fs::is_directory(file_));
    fs::remove(file_);

    const fs::path elsewhere = root_ / "elsewhere";
    // Exactly 32 bytes, so following the link would give a valid answer.
    std::ofstream(elsewhere, std::ios::binary) << std::string(32, '\x22');
    fs::create_symlink(elsewhere, file_);
    EXPECT_FALSE(deviceBindingIdIn(folder_));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(contents(elsewhere), std::string(32, '\x22'));
}

TEST_F(BindingFileTest, AFifoInThePlaceOfTheFileFailsAtOnce) {
    // Opening a FIFO for reading waits for a writer that never comes; the host would hang.
    fs::create_directories(folder_);
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    const int code = testing::inChild([&] { return deviceBindingIdIn(folder_) ? 1 : 0; }, 5);
    EXPECT_EQ(code, 0) << "-1: the call did not return";
    struct stat info {};
    ASSERT_EQ(::lstat(file_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(BindingFileTest, FolderThatCannotBeMadeFails) {
    // A plain file takes the name of the parent folder, so nothing can be created below it.
    std::ofstream(root_ / "data") << "not a folder";
    EXPECT_FALSE(deviceBindingIdIn(folder_));
    EXPECT_FALSE(deviceBindingIdIn("relative/folder"));
}

}  // namespace
}  // namespace vamu::host

#endif
