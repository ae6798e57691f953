// vamu_upgrade_client <update folder> <data folder> <service port> <authority file>: the update
// part of the client over the host's real channel methods in one process, as the host program
// wires them but with the update folder given. It checks the local service, downloads and
// verifies the release, confirms the upgrade as a user would, and ends the way the host ends
// after "exit": code 0. Any other end is code 3.

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

#include "app/core/channel/messenger.h"
#include "app/core/channel/method_channel.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"
#include "host/channel/binding_upgrade_methods.h"
#include "host/channel/core_methods.h"
#include "host/channel/host_channel.h"
#include "host/facilities/linux/installer_linux.h"

using namespace vamu;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        return 2;
    }
    const std::string updateFolder = argv[1];
    // The installer inherits the environment; the test's installer watches this process by it.
    qputenv("VAMU_CLIENT_PID", QByteArray::number(QCoreApplication::applicationPid()));

    channel::LocalMessengerPair messenger;
    host::HostState state;
    host::HostChannel hostChannel(messenger.host(), state);
    host::addCoreMethods(hostChannel, host::CoreFacilities{
                                          .isElevated = [] { return true; },
                                          .containChildren = [] { return true; },
                                          .setStartAtLogon = [](bool) { return false; },
                                          .pickImage = [] { return std::optional<std::string>(); },
                                          .hideWindow = [] {},
                                          .destroyWindow = [] { QCoreApplication::exit(0); },
                                          .trayStateChanged = [](bool) {},
                                      });
    host::addBindingUpgradeMethods(
        hostChannel, host::BindingUpgradeFacilities{
                         .deviceBindingId = [] { return std::optional<std::string>(); },
                         .launchInstaller =
                             [updateFolder](const std::string& version) {
                                 return host::launchInstallerFrom(updateFolder, version);
                             }});

    channel::MethodChannel appChannel(messenger.app(), host::kChannelName);
    tunnel::TunnelSetup setup;
    setup.hostReady = true;
    setup.host = &appChannel;
    setup.folder = QString::fromLocal8Bit(argv[2]);
    setup.service.host = "localhost";
    setup.service.port = std::atoi(argv[3]);
    setup.service.extraCaFile = argv[4];
    tunnel::Tunnel tunnel(setup);
    update::UpdateSetup updateSetup;
    updateSetup.folder = QString::fromStdString(updateFolder);
    update::BetaUpdates updates(tunnel, updateSetup);
    tunnel.confirm = [](QString, QString, std::optional<QByteArray>) -> async::Task<bool> {
        co_return true;
    };

    auto run = [&]() -> async::Task<void> {
        co_await updates.checkWindowsUpdate(true);
        if (updates.release) {
            co_await updates.downloadWindowsUpdate(*updates.release);
        }
        if (updates.release && updates.installerFile) {
            co_await updates.upgradeWindows(*updates.release);
        }
        if (!tunnel.fields().quitting) {
            std::fprintf(stderr, "vamu_upgrade_client: no upgrade: %s\n",
                         qPrintable(updates.updateMessage.value_or(QStringLiteral("no release"))));
            QCoreApplication::exit(3);
        }
    };
    async::spawn(run());
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return app.exec();
}
