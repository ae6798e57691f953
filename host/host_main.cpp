/*
 * Takes the host from its command line to the end of the Qt event loop. Elevation and the
 * single-instance claim are settled first, since either can end the process before a window
 * exists. The channel gets one end of a messenger pair and the app library the other, and the
 * channel's methods are added before the library starts. Most callbacks hold references to locals
 * of runHost, which works because those locals live until the loop returns. A smoke run skips
 * elevation, the claim and the tray icon.
 */
#include "host/host_main.h"

#include <QApplication>
#include <QIcon>
#include <QQuickWindow>
#include <memory>

#include "app/core/channel/messenger.h"
#include "app/main_windows_preview.h"
#include "host/channel/binding_upgrade_methods.h"
#include "host/channel/core_methods.h"
#include "host/channel/host_channel.h"
#include "host/channel/network_methods.h"
#include "host/facilities/binding.h"
#include "host/facilities/command_line.h"
#include "host/facilities/containment.h"
#include "host/facilities/elevation.h"
#include "host/facilities/executable.h"
#include "host/facilities/installer.h"
#include "host/facilities/instance.h"
#include "host/facilities/picker.h"
#include "host/facilities/startup.h"
#include "host/tray/tray_emblem.h"
#include "host/tray/tray_icon.h"
#include "host/window/host_window.h"

#ifdef Q_OS_WIN
#include "host/facilities/windows/native_window.h"
#else
#include "host/facilities/linux/resume_watch_linux.h"
#endif

namespace vamu::host {

int runHost(int argc, char** argv, const HostHooks& hooks) {
    // Taken before QApplication is built, because Qt removes the arguments it recognises from
    // argv.
    const std::vector<std::string> arguments = entryArguments(argc, argv);
    const bool smoke = commandLineHas(arguments, kSmokeSwitch);

    // An instance that already runs is restored without asking for elevation first.
    if (!smoke && !isElevated() && !instanceRunning() &&
        relaunchElevated(executablePath(), commandLineHas(arguments, kStartupSwitch)) ==
            RelaunchResult::Started) {
        // The elevated copy takes over. With any other result this process carries on without
        // elevation.
        return 0;
    }

    QApplication application(argc, argv);
    // Otherwise Qt could end the loop once the window is closed, although the tray icon is still
    // in use.
    application.setQuitOnLastWindowClosed(false);
#ifndef Q_OS_WIN
    // The desktop ties the window to the installed menu entry (Wayland's app id) and takes the
    // window's icon from the theme the package puts it in.
    QGuiApplication::setDesktopFileName(QStringLiteral("vamunet"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vamunet"), trayEmblem()));
#endif

    std::unique_ptr<InstanceClaim> instance;
    if (!smoke) {
        // The claim decides, not the earlier look at instanceRunning: another start may have won
        // in between. Losing it is a normal exit with 0.
        instance = claimInstance();
        if (!instance) {
            return 0;
        }
    }
#ifdef Q_OS_WIN
    win::attachConsole();
#endif

    HostState state;
    HostWindow window(state);
    if (!window.contentItem()) {
        return 1;
    }
    channel::LocalMessengerPair messenger;
    HostChannel hostChannel(messenger.host(), state);
    // Stays null in a smoke run, so each use below tests it first. Declared here because later
    // callbacks hold a reference to it.
    std::unique_ptr<TrayIcon> tray;
    if (!smoke) {
        tray = std::make_unique<TrayIcon>(
            state, window, [&hostChannel](const std::string& m) { hostChannel.send(m); });
    }
    addCoreMethods(
        hostChannel,
        CoreFacilities{
            .isElevated = isElevated,
            .containChildren = containChildren,
            .setStartAtLogon =
                [](bool enabled) { return setStartAtLogon(enabled, executablePath()); },
            .pickImage = [&window] { return pickImage(reinterpret_cast<void*>(window.winId())); },
            .hideWindow = [&window] { window.hideToTray(); },
            .destroyWindow = [&window] { window.destroyAndQuit(); },
            .trayStateChanged =
                [&tray](bool balloon) {
                    if (tray) {
                        tray->tray().putUp(balloon);
                    }
                },
        });
    addNetworkMethods(hostChannel, platformNetworkFacilities());
    addBindingUpgradeMethods(hostChannel,
                             BindingUpgradeFacilities{.deviceBindingId = deviceBindingId,
                                                      .launchInstaller = launchInstaller});
    // The tray goes first because its callback sends through the channel, which is closed right
    // after.
    window.onDestroy = [&hostChannel, &tray] {
        if (tray) {
            tray->removeForGood();
        }
        hostChannel.close();
    };
    if (tray) {
        tray->tray().putUp(false);
    }
    window.onResumed = [&hostChannel] { hostChannel.send("resume"); };
    // Only the holder of the claim gets restore requests; a smoke run has no claim and skips this.
    if (instance) {
        instance->onRestoreRequested([&window] { window.restore(); });
    }
#ifndef Q_OS_WIN
    ResumeWatch resumeWatch([&hostChannel] { hostChannel.send("resume"); });
#endif

    // The signal comes with every frame, so the connection is single-shot. The window as context
    // runs the hook on its thread even if another thread renders. The hooks are held by reference
    // and must last for the whole call, as the default argument does.
    if (hooks.firstFrame) {
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [&window, &hooks] { hooks.firstFrame(window); }, Qt::SingleShotConnection);
    }
    // Window and messenger are passed by pointer and stay owned here. The window is shown only
    // when the library reports its first frame ready.
    app::main(app::Embedding{.window = &window,
                             .messenger = &messenger.app(),
                             .firstFrameReady = [&window] { window.showAfterFirstFrame(); }},
              arguments);
    return application.exec();
}

}  // namespace vamu::host
