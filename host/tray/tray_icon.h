#pragma once
// The notification icon itself. On Windows it speaks to the shell's notification-area API
// directly (notify_icon.h); on Linux it is Qt's tray class, which speaks to the desktop's tray.
// Where no tray exists the icon is refused, `iconShown` stays false, and the window's close
// button ends the program.

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/channel/host_state.h"
#include "host/tray/tray.h"

#ifdef Q_OS_WIN
#include "host/tray/notify_icon.h"
#else
#include <QMenu>
#include <QSystemTrayIcon>
#endif

namespace vamu::host {

class HostWindow;

class TrayIcon : public QObject, private TrayShell {
    Q_OBJECT

public:
    TrayIcon(HostState& state, HostWindow& window,
             std::function<void(const std::string&)> sendCall);
    ~TrayIcon() override;

    Tray& tray() { return tray_; }
    // Removes the icon; later shell restarts no longer bring it back.
    void removeForGood();

private:
    bool add(const TrayPicture& picture) override;
    bool modify(const TrayPicture& picture) override;
    void remove() override;

#ifdef Q_OS_WIN
    // Explorer's restart broadcast and the icon's callback messages.
    class NativeFilter;
    void* window_;
    std::unique_ptr<win::NotifyIcon> notifyIcon_;
    std::unique_ptr<NativeFilter> filter_;
#else
    void show(const TrayPicture& picture);
    bool shellHasIcon() const;
    void refreshMenu();
    void activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
    QMenu menu_;
    std::map<MenuCommand, QAction*> actions_;
#endif
    Tray tray_;
    bool removed_ = false;
};

}  // namespace vamu::host
