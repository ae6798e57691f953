#pragma once
// The main window. Qt's window takes the place of a native top-level window with an embedded
// view: the app library builds its content into it, and the host decides when it is seen.

#include <QQuickWindow>
#include <functional>

#include "host/channel/host_state.h"

namespace vamu::host {

inline constexpr char kWindowTitle[] = "Vamunet - Windows preview";

class HostWindow : public QQuickWindow {
    Q_OBJECT

public:
    explicit HostWindow(HostState& state);

    // Shows the window in its normal state unless the app asked for it to stay hidden.
    void showAfterFirstFrame();
    // Restores the window from the tray and brings it to the front.
    void restore();
    // Hides the window to the tray.
    void hideToTray();
    // Ends the program: runs `onDestroy` (tray, channel), then quits the loop.
    void destroyAndQuit();

    std::function<void()> onDestroy;
    std::function<void()> onResumed;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

private:
    HostState& state_;
    bool destroyed_ = false;
};

}  // namespace vamu::host
