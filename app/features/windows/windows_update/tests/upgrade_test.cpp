// The upgrade with a scripted host: the confirmation, the checks before the tunnel goes down,
// the host's "upgrade" and "exit", and the message that names the installer when it fails.

#include "app/features/windows/windows_update/tests/update_fixture.h"

namespace vamu::update::testing {
namespace {

using channel::Success;
using channel::Value;

// SetUp arranges the case in which everything succeeds, so a test changes just the condition it is
// about: the user's answer, the tunnel's fields, the file on disk or the host's reply. The changes
// may come after SetUp, because the scripted parts are asked only when upgrade() runs.
class Upgrade : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        prepare();
    }

    // A verified installer of the known release, a confirming user and a willing host.
    void prepare() {
        // The bytes on disk must be the ones release() describes, since the upgrade checks the
        // file again; other content ends in "Download again".
        writeFile(target(), installer);
        updates->release = release();
        updates->installerFile = target();
        // Takes the place of the dialog. It records what was asked and reads `confirmed` at the
        // moment of the call, so a test can still set it to false after SetUp.
        tunnel->confirm = [this](QString title, QString text,
                                 std::optional<QByteArray> image) -> async::Task<bool> {
            asked.push_back(title + "|" + text);
            EXPECT_FALSE(image);
            co_return confirmed;
        };
        // True means the installer was started. A reply of false counts as a failure even though
        // the call itself succeeded.
        host.answer("upgrade", channel::Reply(Success{Value(true)}));
        host.answer("exit", channel::Reply(Success{}));
        host.answer("state", channel::Reply(Success{}));
        host.answer("releaseGuard", channel::Reply(Success{Value(true)}));
    }

    void upgrade() { vamu::testing::run(updates->upgradeWindows(release())); }

    // The English text only. The path is in native separators because the user is meant to open it
    // by hand.
    QString failedMessage() const {
        return QStringLiteral("Upgrade failed. Retry or open Setup manually:\n") +
               QDir::toNativeSeparators(target());
    }

    bool confirmed = true;
    // One "title|text" entry for each question; an empty list shows that the upgrade stopped
    // before asking.
    std::vector<QString> asked;
};

TEST_F(Upgrade, ConfirmedStartsTheInstallerThroughTheHostAndExits) {
    bool quietDuringUpgrade = false;
    // Replaces the reply from prepare() with a function, so the expectations run while the host is
    // being asked. After upgrade() returns, both flags are cleared again and could not be
    // observed.
    host.answer("upgrade", [&](const Value& version) -> channel::Reply {
        EXPECT_EQ(version.asText() ? *version.asText() : "", "9.21");
        EXPECT_TRUE(tunnel->fields().upgrading);
        EXPECT_TRUE(updates->updateBusy);
        // A connect asked for now (the tray, a resume) is ignored while the upgrade runs.
        async::spawn(tunnel->begin());
        quietDuringUpgrade = !tunnel->fields().busy && !tunnel->fields().wantConnected;
        return Success{Value(true)};
    });
    upgrade();
    // ASSERT, because reading asked[0] from an empty list would be undefined.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("Upgrade 9.21|Disconnect VPN, close Vamunet and open the "
                                       "unsigned beta installer?"));
    EXPECT_TRUE(quietDuringUpgrade);
    EXPECT_EQ(host.count("upgrade"), 1);
    // The exit call may arrive after upgrade() has returned, so it is waited for and not compared
    // at once.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return host.count("exit") == 1; }));
    EXPECT_TRUE(tunnel->fields().quitting);
    EXPECT_FALSE(tunnel->fields().upgrading);
    EXPECT_FALSE(updates->updateBusy);
    EXPECT_FALSE(updates->updateMessage);
}

TEST_F(Upgrade, AWantedTunnelIsCancelledFirst) {
    fieldsOf(*tunnel).wantConnected = true;
    fieldsOf(*tunnel).trayState = QStringLiteral("online");
    // Checked inside the host's call to prove the order: the tunnel is already given up when the
    // installer is started.
    host.answer("upgrade", [&](const Value&) -> channel::Reply {
        EXPECT_FALSE(tunnel->fields().wantConnected);
        EXPECT_EQ(tunnel->fields().trayState, QStringLiteral("off"));
        return Success{Value(true)};
    });
    upgrade();
    EXPECT_EQ(host.count("upgrade"), 1);
    EXPECT_TRUE(tunnel->fields().quitting);
}

TEST_F(Upgrade, DeclinedDoesNothing) {
    confirmed = false;
    upgrade();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(host.count("upgrade"), 0);
    EXPECT_FALSE(updates->updateMessage);
    // Declining keeps the verified installer, so the user can upgrade later without another
    // download.
    EXPECT_EQ(updates->installerFile, target());
    EXPECT_FALSE(updates->updateBusy);
}

TEST_F(Upgrade, WithoutAWindowNothingIsConfirmed) {
    // An empty function means nobody can be asked, which must count as a refusal.
    tunnel->confirm = {};
    upgrade();
    EXPECT_EQ(host.count("upgrade"), 0);
    EXPECT_FALSE(updates->updateBusy);
}

TEST_F(Upgrade, AConnectionAttemptOrPageTaskMakesItBusy) {
    prepare();
    for (int round = 0; round < 2; ++round) {
        // Round 0 is a connection attempt (busy and wanted), round 1 a page task alone, so each
        // cause is shown to block by itself.
        fieldsOf(*tunnel).busy = round == 0;
        fieldsOf(*tunnel).wantConnected = round == 0;
        fieldsOf(*tunnel).taskRunning = round == 1;
        upgrade();
        EXPECT_EQ(message(), QStringLiteral("Busy, try again shortly")) << round;
        EXPECT_EQ(host.count("upgrade"), 0);
        // Expects the value set above, true in round 0 and false in round 1.
        EXPECT_EQ(tunnel->fields().wantConnected, round == 0) << "nothing is disconnected";
        EXPECT_FALSE(tunnel->fields().upgrading);
        EXPECT_EQ(updates->installerFile, target());
    }
    // taskRunning is still true from round 1, so the same refusal comes back, now in Burmese.
    fieldsOf(*tunnel).preferences.burmese = true;
    upgrade();
    EXPECT_EQ(message(), QStringLiteral("ခဏအကြာ ပြန်စမ်းပါ"));
}

TEST_F(Upgrade, AnInstallerGoneOrChangedAsksForANewDownload) {
    for (const bool removed : {true, false}) {
        // The first pass ends with the installer forgotten, so the second has to set it again.
        updates->installerFile = target();
        if (removed) {
            QFile::remove(target());
        } else {
            // Drops the first byte and appends one, which keeps the length. The size test passes
            // and only the digest can reveal the change.
            writeFile(target(), installer.substr(1) + "x");
        }
        upgrade();
        EXPECT_EQ(message(), QStringLiteral("Download again"));
        EXPECT_FALSE(updates->installerFile);
        EXPECT_EQ(host.count("upgrade"), 0);
        // With no installer the button offers the download again and Upgrade does nothing.
        asked.clear();
        upgrade();
        EXPECT_TRUE(asked.empty());
    }
}

TEST_F(Upgrade, AHostThatCannotStartItLeavesTheProgramRunningWithThePath) {
    host.answer("upgrade", channel::Reply(Success{Value(false)}));
    upgrade();
    EXPECT_EQ(message(), failedMessage());
    EXPECT_FALSE(tunnel->fields().quitting);
    EXPECT_FALSE(tunnel->fields().upgrading);
    EXPECT_EQ(host.count("exit"), 0);
    // The path is kept after a failure, so the user can retry.
    EXPECT_EQ(updates->installerFile, target());
    // A host without the method fails the same way.
    host.answer("upgrade", channel::Reply(channel::NotImplemented{}));
    fieldsOf(*tunnel).preferences.burmese = true;
    upgrade();
    EXPECT_EQ(message(),
              QStringLiteral("ထပ်စမ်းပါ သို့မဟုတ် Setup ဖွင့်ပါ:\n") + QDir::toNativeSeparators(target()));
}

TEST_F(Upgrade, NothingWhileQuittingOrBusyWithAnotherUpdate) {
    fieldsOf(*tunnel).quitting = true;
    upgrade();
    // Reset before the next flag is set, so each of the two guards is tested alone.
    fieldsOf(*tunnel).quitting = false;
    updates->updateBusy = true;
    upgrade();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(host.count("upgrade"), 0);
}

}  // namespace
}  // namespace vamu::update::testing
