#include "host/tray/tray_icon.h"

#include <QCoreApplication>
#include <QString>

#include "host/tray/tray_emblem.h"
#include "host/window/host_window.h"

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QTimer>

#include "host/tray/shell_restart.h"
#endif

namespace vamu::host {

#ifdef Q_OS_WIN
// Explorer's broadcast reaches every top-level window of the host, possibly more than once;
// one re-add per broadcast is enough, so the work waits for the next turn of the loop.
class TrayIcon::ShellRestartFilter : public QAbstractNativeEventFilter {
public:
    explicit ShellRestartFilter(TrayIcon& owner) : owner_(owner) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG" && win::isShellRestart(message) && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, &owner_, [this] {
                pending_ = false;
                if (!owner_.removed_) {
                    owner_.tray_.shellRestarted();
                }
            });
        }
        return false;
    }

private:
    TrayIcon& owner_;
    bool pending_ = false;
};
#endif

TrayIcon::TrayIcon(HostState& state, HostWindow& window,
                   std::function<void(const std::string&)> sendCall)
    : tray_(state, *this,
            Tray::Actions{.restoreWindow = [&window] { window.restore(); },
                          .sendCall = std::move(sendCall)}) {
    icon_.setIcon(trayEmblem());
    for (const MenuEntry& entry : tray_.menu()) {
        QAction* action = menu_.addAction(QString::fromStdString(entry.text));
        const MenuCommand command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { tray_.chose(command); });
        actions_[command] = action;
    }
    // The tunnel may change while the menu is closed; the texts are read again as it opens.
    connect(&menu_, &QMenu::aboutToShow, this, &TrayIcon::refreshMenu);
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
#ifdef Q_OS_WIN
    win::allowShellRestart(reinterpret_cast<void*>(window.winId()));
    restartFilter_ = std::make_unique<ShellRestartFilter>(*this);
    QCoreApplication::instance()->installNativeEventFilter(restartFilter_.get());
#endif
}

TrayIcon::~TrayIcon() {
#ifdef Q_OS_WIN
    QCoreApplication::instance()->removeNativeEventFilter(restartFilter_.get());
#endif
}

void TrayIcon::removeForGood() {
    removed_ = true;
    tray_.remove();
}

bool TrayIcon::add(const TrayPicture& picture) {
    if (removed_ || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    // Hiding drops Qt's registration, so showing registers the icon with the shell anew.
    icon_.hide();
    icon_.setToolTip(QString::fromStdString(picture.tooltip));
    icon_.show();
    if (!shellHasIcon()) {
        icon_.hide();
        return false;
    }
    show(picture);
    return true;
}

bool TrayIcon::modify(const TrayPicture& picture) {
    if (removed_ || !shellHasIcon()) {
        return false;
    }
    icon_.setToolTip(QString::fromStdString(picture.tooltip));
    show(picture);
    return true;
}

void TrayIcon::remove() {
    icon_.hide();
}

void TrayIcon::show(const TrayPicture& picture) {
    if (picture.balloonText) {
        icon_.showMessage(QString::fromUtf8(kBalloonTitle),
                          QString::fromStdString(*picture.balloonText), QSystemTrayIcon::NoIcon);
    }
    refreshMenu();
}

bool TrayIcon::shellHasIcon() const {
    if (!icon_.isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
#ifdef Q_OS_WIN
    // The shell knows where it placed the icon exactly when it holds it.
    return !icon_.geometry().isEmpty();
#else
    return true;
#endif
}

void TrayIcon::refreshMenu() {
    for (const MenuEntry& entry : tray_.menu()) {
        actions_.at(entry.command)->setText(QString::fromStdString(entry.text));
    }
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    // A double click is two releases of the left button, and each brings the window back.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        tray_.clicked();
    }
}

}  // namespace vamu::host
