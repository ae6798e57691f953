// The whole upgrade in a client process over the host's real channel methods and its real
// installer launch: the installer starts detached, the client ends with code 0, and the
// installer runs on after it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/features/windows/windows_update/tests/update_fixture.h"

namespace vamu::update::testing {
namespace {

TEST(RealHostUpgrade, TheInstallerOutlivesTheClientThatStartedIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const vamu::testing::SharedAuthority& authority = vamu::testing::sharedAuthority();
    const auto& cert = authority.cert;
    StandInService service(StandInService::Tls{cert.certificateFile, cert.keyFile, "localhost"});

    // The installer notes whether the client that started it still runs, waits until it is
    // gone, then notes that it ran on.
    const QString started = dir.filePath(QStringLiteral("installer-started"));
    const QString marker = dir.filePath(QStringLiteral("installer-ran"));
    const std::string script =
        "#!/bin/sh\n"
        "if kill -0 \"$VAMU_CLIENT_PID\" 2>/dev/null; then echo alive; else echo gone; fi > '" +
        started.toStdString() +
        "'\n"
        "while kill -0 \"$VAMU_CLIENT_PID\" 2>/dev/null; do sleep 0.05; done\n"
        "echo ran > '" +
        marker.toStdString() + "'\n";
    const Json manifest = {{"platform", "windows-x64"},
                           {"channel", "beta"},
                           {"version", "9.21"},
                           {"sha256", sha256Of(script)},
                           {"bytes", script.size()}};
    service.answer("/downloads/windows-beta.json", ScriptedAnswer{200, manifest.dump()});
    service.answer("/downloads/Vamunet-Windows-x64-Beta-9.21-Setup.exe",
                   ScriptedAnswer{200, script, "application/octet-stream"});

    const QString updates = dir.filePath(QStringLiteral("updates"));
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QStringLiteral(VAMU_UPGRADE_CLIENT),
                 {updates, dir.filePath(QStringLiteral("data")), QString::number(service.port()),
                  QString::fromStdString(authority.ca->certificateFile())});
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);

    ASSERT_TRUE(vamu::testing::spinUntil([&] { return QFile::exists(marker); }))
        << "the installer did not run on after the client";
    QFile startedFile(started);
    ASSERT_TRUE(startedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(startedFile.readAll(), QByteArray("alive\n")) << "the client did not start it";
    EXPECT_EQ(QDir(updates).entryList(QDir::Files),
              QStringList{QStringLiteral("Vamunet-Windows-x64-Beta-9.21-Setup.exe")});
}

}  // namespace
}  // namespace vamu::update::testing
