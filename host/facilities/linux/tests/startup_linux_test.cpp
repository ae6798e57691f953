/*
 * Covers the start-at-logon entry in three ways: the file setStartAtLogon leaves in a temporary
 * configuration folder, the text autostartEntry builds for awkward paths, and what happens when
 * root acts for another user. The first fixture points XDG_CONFIG_HOME at its own folder and puts
 * the saved value back afterwards, because the environment is shared by the whole process. The
 * last fixture runs the call through testing::inChild as the user, then looks at owners, file
 * types and contents from the outside as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/facilities/linux/autostart_entry_linux.h"
#include "host/facilities/linux/tests/other_user.h"
#include "host/facilities/startup.h"
#include "testing/temporary_folder.h"

namespace vamu::host {
namespace {

namespace fs = std::filesystem;

class StartAtLogon : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
    // The temporary folder starts out empty, so setStartAtLogon has to make "autostart" itself
    // before the entry can appear here.
    QString entry() const { return dir_.filePath("autostart/vamunet.desktop"); }
    QTemporaryDir dir_;
    QByteArray saved_;
};

TEST_F(StartAtLogon, TheEntryStartsTheQuotedExecutableWithTheSwitch) {
    ASSERT_TRUE(setStartAtLogon(true, "/opt/Vamu net/$bin/Vamunet-Windows-Preview"));
    QFile f(entry());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The file holds two backslashes before the dollar sign: quoting the argument gives one, and
    // the desktop-entry string rule doubles it. The C++ literal doubles them once more, hence
    // four. The space needs only the quotes, and --startup stays outside them as an argument of
    // its own. The newlines at both ends make this a match of the whole line.
    EXPECT_TRUE(
        text.contains("\nExec=\"/opt/Vamu net/\\\\$bin/Vamunet-Windows-Preview\" --startup\n"))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nIcon=vamunet\n")) << text.toStdString();
}

TEST_F(StartAtLogon, RemovingIsDoneAlsoWhenThereIsNoEntry) {
    // At this point not even the autostart folder exists, and the removal must still report
    // success.
    EXPECT_TRUE(setStartAtLogon(false, "/x"));
    ASSERT_TRUE(setStartAtLogon(true, "/x"));
    EXPECT_TRUE(QFile::exists(entry()));
    EXPECT_TRUE(setStartAtLogon(false, "/x"));
    EXPECT_FALSE(QFile::exists(entry()));
}

TEST_F(StartAtLogon, AnUnknownExecutableFails) {
    EXPECT_FALSE(setStartAtLogon(true, ""));
}

// The Exec value is a desktop-entry string first (backslashes doubled) and a quoted argument
// second; what no entry can hold is refused rather than written as something else.
TEST(AutostartEntry, QuotesEveryCharacterAsTheDesktopEntryRulesReadIt) {
    struct Case {
        const char* path;
        const char* exec;  // nullptr: refused
    };
    // One backslash in a path ends up as four: quoting makes it two, and the string rule doubles
    // each. A quote or backtick gets two in front of it. A percent sign is doubled instead, since
    // a single one starts a field code. A newline would end the Exec line and turn the rest of the
    // path into a key of its own, so that path yields no entry.
    const Case cases[] = {
        {"/opt/vamu/host", R"("/opt/vamu/host")"},
        {"/opt/a\"b`c/host", R"("/opt/a\\"b\\`c/host")"},
        {"/opt/back\\slash/host", R"("/opt/back\\\\slash/host")"},
        {"/opt/100%/host", R"("/opt/100%%/host")"},
        {"/opt/vamu\nX-Evil=1/host", nullptr},
        {"/opt/vamu\r/host", nullptr},
        {"/opt/tab\t/host", nullptr},
        {"/opt/vamu/host\\", nullptr},
        {"relative/host", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto entry = autostartEntry(c.path);
        if (!c.exec) {
            EXPECT_FALSE(entry);
            // A refused path has no text to compare, and building a std::string from the null exec
            // below would be undefined.
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_NE(entry->find("\nExec=" + std::string(c.exec) + " --startup\n"), std::string::npos)
            << *entry;
        // One key per line, exactly these.
        EXPECT_EQ(std::count(entry->begin(), entry->end(), '\n'), 6);
    }
}

// The elevated host writing the entry for another user, who prepared their home to make root
// act on root's own files.
class StartAtLogonForAnotherUser : public ::testing::Test {
protected:
    // Used as the group id too, so owner and group are both compared with this number.
    static constexpr uid_t kUser = 47401;

    void SetUp() override {
        VAMU_REQUIRE_OTHER_USERS();
        root_ = temporary_.path();
        ASSERT_FALSE(root_.empty());
        // Mode 0711: the user can pass through to the home folder but cannot list or change what
        // lies beside it.
        fs::permissions(root_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        home_ = root_ / "home";
        fs::create_directory(home_);
        ASSERT_EQ(::chown(home_.c_str(), kUser, kUser), 0);
        fs::permissions(home_, fs::perms::owner_all);
        rootsFolder_ = root_ / "roots-folder";
        // Keeps the mode the umask leaves. expectRootsThingsUntouched compares it with 0755, so
        // the tests need a umask of 022.
        fs::create_directory(rootsFolder_);
        rootsFile_ = root_ / "roots-file";
        std::ofstream(rootsFile_) << "root's own";
    }
    vamu::testing::TemporaryFolder temporary_{"vamu-autostart"};

    // setStartAtLogon in the elevated host, acting for the user.
    int run(bool enabled) const {
        const testing::TestUser user{kUser, kUser, "vamutest", home_.string()};
        return testing::inChild([&] {
            // A failed switch to the user gives 2, apart from the 1 of a refused call, so a test
            // that expects a refusal cannot pass on a broken setup.
            if (!testing::actForUser(user)) {
                return 2;
            }
            ::unsetenv("XDG_CONFIG_HOME");
            return setStartAtLogon(enabled, "/opt/vamunet/Vamunet-Windows-Preview") ? 0 : 1;
        });
    }
    // A link the user made.
    void userLink(const fs::path& target, const fs::path& link) const {
        fs::create_symlink(target, link);
        // lchown changes the link itself; chown would follow it and give root's target to the
        // user.
        ASSERT_EQ(::lchown(link.c_str(), kUser, kUser), 0);
    }
    void userFolder(const fs::path& folder) const {
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
    }
    static struct stat info(const fs::path& path) {
        // lstat does not follow links, so a link left in place of the entry fails the S_ISREG
        // checks. If it fails, the test is marked failed and goes on with a zeroed struct, whose
        // owner reads as 0.
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    }
    void expectRootsThingsUntouched() const {
        EXPECT_EQ(info(rootsFolder_).st_uid, 0u);
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
        EXPECT_EQ(info(rootsFolder_).st_mode & 07777, 0755u);
        EXPECT_TRUE(fs::is_empty(rootsFolder_));
        EXPECT_EQ(info(rootsFile_).st_uid, 0u);
        std::ifstream in(rootsFile_);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root's own");
    }

    fs::path root_;
    fs::path home_;
    fs::path rootsFolder_;
    fs::path rootsFile_;
};

TEST_F(StartAtLogonForAnotherUser, EverythingIsMadeByTheUserAndNothingByRoot) {
    ASSERT_EQ(run(true), 0);
    for (const fs::path& made : {home_ / ".config", home_ / ".config/autostart",
                                 home_ / ".config/autostart/vamunet.desktop"}) {
        SCOPED_TRACE(made);
        EXPECT_EQ(info(made).st_uid, kUser);
        EXPECT_EQ(info(made).st_gid, kUser);
    }
    EXPECT_TRUE(S_ISREG(info(home_ / ".config/autostart/vamunet.desktop").st_mode));
    // Exactly one name in the folder, so no temporary file may stay behind after the write.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_ / ".config/autostart"),
                            fs::directory_iterator()),
              1);
    ASSERT_EQ(run(false), 0);
    EXPECT_FALSE(fs::exists(home_ / ".config/autostart/vamunet.desktop"));
}

TEST_F(StartAtLogonForAnotherUser, ALinkedFolderIsRefusedAndRootsFolderUntouched) {
    // The configuration folder itself, or the autostart folder in it, points at root's folder.
    userLink(rootsFolder_, home_ / ".config");
    EXPECT_EQ(run(true), 1);
    // Removal fails here too, although the linked folder holds no entry: a link in the path is not
    // treated as "nothing to remove".
    EXPECT_EQ(run(false), 1);
    expectRootsThingsUntouched();

    // Takes away the link only. A real folder of the user's replaces it, so that the second round
    // has its link one level deeper.
    fs::remove(home_ / ".config");
    userFolder(home_ / ".config");
    userLink(rootsFolder_, home_ / ".config/autostart");
    EXPECT_EQ(run(true), 1);
    expectRootsThingsUntouched();
}

TEST_F(StartAtLogonForAnotherUser, ALinkedEntryIsReplacedNotFollowed) {
    userFolder(home_ / ".config");
    userFolder(home_ / ".config/autostart");
    const fs::path entry = home_ / ".config/autostart/vamunet.desktop";
    userLink(rootsFile_, entry);
    ASSERT_EQ(run(true), 0);
    expectRootsThingsUntouched();
    EXPECT_TRUE(S_ISREG(info(entry).st_mode));
    EXPECT_EQ(info(entry).st_uid, kUser);

    // Removing takes the link away, never what it points at.
    fs::remove(entry);
    // create_symlink fails on a name that exists, so the regular file from the first half has to
    // be gone by now.
    userLink(rootsFile_, entry);
    ASSERT_EQ(run(false), 0);
    EXPECT_FALSE(fs::is_symlink(entry));
    expectRootsThingsUntouched();
}

TEST_F(StartAtLogonForAnotherUser, AFolderTheUserCannotWriteStaysUnwritten) {
    // Root's folder inside the user's home: root could write there, the user cannot.
    const fs::path config = home_ / ".config";
    // Made by the test as root and not handed over, so the user owns the parent folder but has no
    // write access in this one.
    fs::create_directory(config);
    EXPECT_EQ(run(true), 1);
    EXPECT_TRUE(fs::is_empty(config));
    EXPECT_EQ(info(config).st_uid, 0u);
}

}  // namespace
}  // namespace vamu::host
