// The installer download against the local HTTPS service: streamed to the partial file,
// verified, renamed into place, and nothing left behind when anything goes wrong.

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_update/tests/update_fixture.h"

namespace vamu::update::testing {
namespace {

using UpdateDownload = UpdateFixture;

TEST_F(UpdateDownload, StreamsVerifiesAndRenamesIntoPlace) {
    serveInstaller(streamedInstaller(installer));
    std::vector<std::int64_t> progress;
    std::vector<QString> messages;
    QObject::connect(tunnel.get(), &tunnel::Tunnel::changed, [&] {
        if (updates->downloaded) {
            progress.push_back(*updates->downloaded);
        }
        messages.push_back(message());
    });
    vamu::testing::run(updates->downloadWindowsUpdate(release()));
    EXPECT_EQ(updates->installerFile, target());
    EXPECT_FALSE(updates->updateMessage);
    EXPECT_FALSE(updates->updateBusy);
    EXPECT_FALSE(updates->downloaded);
    EXPECT_EQ(folderEntries(), QStringList{QFileInfo(target()).fileName()});
    EXPECT_TRUE(release().verifies(target()));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), QStringLiteral("Downloading…"));
    // The bar starts empty, only moves forward and reaches the whole size.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(installer.size()));
}

TEST_F(UpdateDownload, ReplacesAStaleFileOfTheSameName) {
    writeFile(target(), "an older download that no longer verifies");
    serveInstaller(streamedInstaller(installer));
    vamu::testing::run(updates->downloadWindowsUpdate(release()));
    EXPECT_EQ(updates->installerFile, target());
    EXPECT_TRUE(release().verifies(target()));
    EXPECT_EQ(folderEntries().size(), 1);
}

// Every way a download goes wrong gives the one message and leaves no file behind.
TEST_F(UpdateDownload, FailuresLeaveNoFile) {
    std::string changed = installer;
    changed[200000] = static_cast<char>(changed[200000] ^ 0x40);
    ScriptedAnswer oneByteChanged = streamedInstaller(changed);
    ScriptedAnswer announcedTooLong = streamedInstaller(installer);
    announcedTooLong.announcedLength = installer.size() + 1;
    ScriptedAnswer chunkedTooLong = streamedInstaller(installer + "x");
    chunkedTooLong.announcedLength.reset();
    ScriptedAnswer chunkedShort = streamedInstaller(installer.substr(0, installer.size() - 1));
    chunkedShort.announcedLength.reset();
    ScriptedAnswer cutOff = streamedInstaller(installer.substr(0, 100000));
    cutOff.announcedLength = installer.size();
    const struct {
        const char* name;
        ScriptedAnswer answer;
    } cases[] = {
        {"one byte changed", oneByteChanged},
        {"announced one byte longer", announcedTooLong},
        {"chunked body one byte longer", chunkedTooLong},
        {"chunked body one byte short", chunkedShort},
        {"connection cut off", cutOff},
        {"status 404", ScriptedAnswer{404, installer}},
        {"redirect", ScriptedAnswer{301, "", "text/plain", {{"Location", "/downloads/x"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveInstaller(c.answer);
        vamu::testing::run(updates->downloadWindowsUpdate(release()));
        EXPECT_EQ(message(), QStringLiteral("Download failed verification or interrupted"));
        EXPECT_FALSE(updates->installerFile);
        EXPECT_FALSE(updates->updateBusy);
        EXPECT_EQ(folderEntries(), QStringList());
    }
    fieldsOf(*tunnel).preferences.burmese = true;
    vamu::testing::run(updates->downloadWindowsUpdate(release()));
    EXPECT_EQ(message(), QStringLiteral("ဒေါင်းလုဒ် မအောင်မြင်ပါ"));
}

// A length above the release's size ends the download at the head: no byte of the body is
// written, so the partial file never holds anything.
TEST_F(UpdateDownload, AnAnnouncedLengthAboveTheSizeFailsBeforeAnyByteIsKept) {
    ScriptedAnswer huge = streamedInstaller(installer);
    huge.announcedLength = 1u << 30;
    huge.stallAfter = installer.size();  // the rest would never come
    serveInstaller(huge);
    UpdateBytes stream(tunnel->service(), release().filename(), release().bytes, {}, clock);
    EXPECT_THROW(vamu::testing::run(stream.next()), FormatError);
    EXPECT_EQ(stream.received(), 0);
}

TEST_F(UpdateDownload, AServerThatFallsSilentTimesOut) {
    // The bar moves in steps of a hundredth of the size, so with a large installer a last slice
    // smaller than that before the silence would never show, and the wait below for every byte
    // would wait in vain. At 100 bytes every byte moves it.
    installer = installerBytes(100);
    digest = sha256Of(installer);
    ScriptedAnswer stalls = streamedInstaller(installer);
    stalls.stallAfter = 60;
    serveInstaller(stalls);
    bool done = false;
    auto download = [&]() -> async::Task<void> {
        co_await updates->downloadWindowsUpdate(release());
        done = true;
    };
    async::spawn(download());
    // Every byte the server sends has arrived, so the silence is timed from the last of them.
    ASSERT_TRUE(vamu::testing::spinUntil([&] {
        return updates->downloaded.value_or(0) == static_cast<std::int64_t>(*stalls.stallAfter);
    }));
    ASSERT_TRUE(QFile::exists(target() + ".part"));
    // Just short of the limit the download still waits.
    clock.advance(std::chrono::milliseconds(19999));
    vamu::testing::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return done; }));
    EXPECT_EQ(message(), QStringLiteral("Download failed verification or interrupted"));
    EXPECT_EQ(folderEntries(), QStringList());
}

// A consumer that stops reading early drops the stream; its connection goes with it and the
// next download is unaffected.
TEST_F(UpdateDownload, AStreamDroppedEarlyLetsGo) {
    serveInstaller(streamedInstaller(installer));
    {
        UpdateBytes stream(tunnel->service(), release().filename(), release().bytes, {}, clock);
        const std::optional<QByteArray> first = vamu::testing::run(stream.next());
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->isEmpty());
    }
    vamu::testing::run(updates->downloadWindowsUpdate(release()));
    EXPECT_EQ(updates->installerFile, target());
}

TEST(UpdateBytesName, OnlyPlainFileNames) {
    tunnel::ServiceEndpoint e;
    e.host = "localhost";
    for (const char* name : {"../x", "a/b", "", ".hidden", "a b", "a?b", "a%2f"}) {
        EXPECT_THROW(UpdateBytes(e, name, 10), StateError) << name;
    }
}

}  // namespace
}  // namespace vamu::update::testing
