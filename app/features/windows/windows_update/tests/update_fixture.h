/*
 * Gives the update tests a real controller and update part wired to a local HTTPS service, a
 * scripted host and a clock that moves only when told to. SetUp starts the service and makes the
 * installer and its digest, then builds the two parts. The manifest, the release and the target
 * path all describe that one installer as version 9.21, so a test breaks a single piece and
 * watches the check or download react.
 */
#pragma once
// The update operations over the real tunnel controller, against the local HTTPS stand-in of the
// service and a scripted host, with a manual clock for the download's time limits.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/core/async/clock.h"
#include "app/core/channel/method_channel.h"
#include "app/core/utils/hex.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"
#include "testing/fake_host.h"
#include "testing/run.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"

namespace vamu::update::testing {

using Json = nlohmann::ordered_json;
using vamu::testing::ScriptedAnswer;
using vamu::testing::StandInService;

// Bytes that differ from position to position, so a shifted or changed byte changes the digest.
inline std::string installerBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        // A xorshift step with a fixed seed: the same size gives the same bytes in each run, the
        // first being 0x63. The seed must not be zero, as zero would stay zero for good.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return bytes;
}

// Hashes bytes in memory without going through sha256File, so the code under test is not measured
// against itself.
inline std::string sha256Of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const auto& cert = vamu::testing::sharedAuthority().cert;
        service = std::make_unique<StandInService>(
            StandInService::Tls{cert.certificateFile, cert.keyFile, "localhost"});
        // The service must already run, since makeUpdates asks for its port, and the digest must
        // follow the installer it is taken from.
        installer = installerBytes(300 * 1024);
        digest = sha256Of(installer);
        makeUpdates({});
    }

    // A fresh controller and update part with these settings (the folder is the test's own).
    void makeUpdates(UpdateSetup setup) {
        // The update part holds a reference to the controller, so it goes first and is built last.
        updates.reset();
        tunnel.reset();
        tunnel::TunnelSetup s;
        s.hostReady = true;
        s.host = &channel;
        s.folder = dir.path() + QStringLiteral("/data");
        s.clock = &clock;
        s.service.host = "localhost";
        s.service.port = service->port();
        s.service.pinnedAddress = "127.0.0.1";
        s.service.extraCaFile = vamu::testing::sharedAuthority().ca->certificateFile();
        tunnel = std::make_unique<tunnel::Tunnel>(std::move(s));
        // Replaces whatever folder the caller set, which keeps the tests out of the real update
        // folder.
        setup.folder = folder();
        updates = std::make_unique<BetaUpdates>(*tunnel, std::move(setup));
    }

    QString folder() const { return dir.path() + QStringLiteral("/updates"); }
    QString target() const {
        return folder() + QStringLiteral("/Vamunet-Windows-x64-Beta-9.21-Setup.exe");
    }

    // Size and digest are read at the call. A test that changes the installer has to renew the
    // digest as well, before it asks for a manifest or release.
    std::string manifest(const char* version = "9.21") const {
        return Json{{"platform", "windows-x64"},
                    {"channel", "beta"},
                    {"version", version},
                    {"sha256", digest},
                    {"bytes", installer.size()}}
            .dump();
    }

    WindowsRelease release() const {
        return WindowsRelease{"9.21", digest, static_cast<std::int64_t>(installer.size())};
    }

    void serveManifest(const std::string& body) {
        service->answer("/downloads/windows-beta.json", ScriptedAnswer{200, body});
    }

    void serveInstaller(ScriptedAnswer answer) {
        service->answer("/downloads/Vamunet-Windows-x64-Beta-9.21-Setup.exe", std::move(answer));
    }

    // The installer as a download server sends it: its length announced, the body in slices.
    ScriptedAnswer streamedInstaller(std::string body) const {
        ScriptedAnswer a{200, std::move(body), "application/octet-stream"};
        a.streamed = true;
        // Taken from the answer's own body, because the parameter has been moved from. Tests
        // overwrite or reset it to make the announced length disagree with the body.
        a.announcedLength = a.body.size();
        return a;
    }

    void writeFile(const QString& path, const std::string& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A failed assertion leaves only this helper; the test itself goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    QStringList folderEntries() const {
        // Hidden and system files are listed too, so a leftover of either kind shows. A folder
        // that does not exist gives an empty list.
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // No message and an empty one read the same here; a test that cares looks at updateMessage
    // itself.
    QString message() const { return updates->updateMessage.value_or(QString()); }

    // Members are destroyed in reverse order, so the update part goes before the controller, and
    // the controller before the clock, channel and host it was given. The channel must also stay
    // below the host, whose messenger it takes when it is built.
    QTemporaryDir dir;
    std::unique_ptr<StandInService> service;
    vamu::testing::FakeHost host;
    channel::MethodChannel channel{host.appMessenger(), vamu::testing::FakeHost::kChannel};
    async::ManualClock clock;
    std::unique_ptr<tunnel::Tunnel> tunnel;
    std::unique_ptr<BetaUpdates> updates;
    std::string installer;
    std::string digest;
};

}  // namespace vamu::update::testing
