#pragma once
// The notification icon itself, through Qt's tray class, which speaks to the Windows shell and
// to the desktop's tray on Linux. Where no tray exists the icon is refused, `iconShown` stays
// false, and the window's close button ends the program.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/channel/host_state.h"
#include "host/tray/tray.h"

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

    void show(const TrayPicture& picture);
    bool shellHasIcon() const;
    void refreshMenu();
    void activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
    QMenu menu_;
    std::map<MenuCommand, QAction*> actions_;
    Tray tray_;
    bool removed_ = false;
#ifdef Q_OS_WIN
    class ShellRestartFilter;
    std::unique_ptr<ShellRestartFilter> restartFilter_;
#endif
};

}  // namespace vamu::host
