#include "host/tray/tray_icon.h"

#include <QCoreApplication>
#include <QString>

#include "host/tray/tray_emblem.h"
#include "host/window/host_window.h"

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QTimer>

#include "host/tray/shell_restart.h"
#endif

namespace vamu::host {

#ifdef Q_OS_WIN
// Explorer's broadcast reaches every top-level window of the host, possibly more than once; one
// re-add per broadcast is enough. The icon's clicks come here as its callback message. Both are
// handled on the next turn of the loop: the menu runs a modal loop of its own, which must not
// run inside the dispatch of a message.
class TrayIcon::NativeFilter : public QAbstractNativeEventFilter {
public:
    explicit NativeFilter(TrayIcon& owner) : owner_(owner) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG") {
            return false;
        }
        if (win::isShellRestart(message) && !restartPending_) {
            restartPending_ = true;
            later([this] {
                restartPending_ = false;
                owner_.tray_.shellRestarted();
            });
            return false;
        }
        switch (win::classifyTrayCallback(message, owner_.window_)) {
            case win::TrayMouse::LeftReleased:
                later([this] { owner_.tray_.clicked(); });
                break;
            case win::TrayMouse::RightReleased:
                later([this] {
                    owner_.tray_.chose(win::trackMenu(owner_.window_, owner_.tray_.menu()));
                });
                break;
            case win::TrayMouse::Other:
                return false;
        }
        *result = 0;
        return true;
    }

private:
    template <typename F>
    void later(F work) {
        QTimer::singleShot(0, &owner_, [this, work] {
            if (!owner_.removed_) {
                work();
            }
        });
    }

    TrayIcon& owner_;
    bool restartPending_ = false;
};

TrayIcon::TrayIcon(HostState& state, HostWindow& window,
                   std::function<void(const std::string&)> sendCall)
    : window_(reinterpret_cast<void*>(window.winId())),
      notifyIcon_(
          std::make_unique<win::NotifyIcon>(window_, trayEmblem().pixmap(32).toImage().toHICON())),
      tray_(state, *this,
            Tray::Actions{.restoreWindow = [&window] { window.restore(); },
                          .sendCall = std::move(sendCall)}) {
    win::allowShellRestart(window_);
    filter_ = std::make_unique<NativeFilter>(*this);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
}

TrayIcon::~TrayIcon() {
    QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}

bool TrayIcon::add(const TrayPicture& picture) {
    return !removed_ && notifyIcon_->add(picture);
}

bool TrayIcon::modify(const TrayPicture& picture) {
    return !removed_ && notifyIcon_->modify(picture);
}

void TrayIcon::remove() {
    notifyIcon_->remove();
}

#else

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
}

TrayIcon::~TrayIcon() = default;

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
    return icon_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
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

#endif

void TrayIcon::removeForGood() {
    removed_ = true;
    tray_.remove();
}

}  // namespace vamu::host
