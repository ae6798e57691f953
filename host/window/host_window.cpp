#include "host/window/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

#ifdef Q_OS_WIN
#include "host/facilities/windows/native_window.h"
#endif

namespace vamu::host {

HostWindow::HostWindow(HostState& state) : state_(state) {
    setTitle(QString::fromUtf8(kWindowTitle));
    // Logical pixels; Qt scales them by the monitor's DPI.
    resize(1280, 720);
#ifdef Q_OS_WIN
    // The frame's corner, not the client area's, so the title bar starts on the screen.
    setFramePosition(QPoint(10, 10));
    const auto native = reinterpret_cast<void*>(winId());
    win::applyTitleBarTheme(native);
    win::allowRestoreRequest(native);
#else
    setPosition(10, 10);
#endif
}

void HostWindow::showAfterFirstFrame() {
    if (!state_.hiddenByApp && !destroyed_) {
        showNormal();
    }
}

void HostWindow::restore() {
    if (destroyed_) {
        return;
    }
    state_.hiddenByApp = false;
    showNormal();
    raise();
    requestActivate();
}

void HostWindow::hideToTray() {
    hide();
}

void HostWindow::destroyAndQuit() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    if (onDestroy) {
        onDestroy();
    }
    hide();
    QCoreApplication::quit();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // Quitting closes every window, and a refused close would cancel the quit.
    if (destroyed_) {
        event->accept();
        return;
    }
    // With a tray icon the close button only hides; without one it is the way out.
    event->ignore();
    if (state_.iconShown) {
        hide();
    } else {
        destroyAndQuit();
    }
}

bool HostWindow::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
#ifdef Q_OS_WIN
    switch (win::classify(message)) {
        case win::NativeEvent::Resumed:
            if (onResumed) {
                onResumed();
            }
            break;
        case win::NativeEvent::ColorsChanged: {
            win::applyTitleBarTheme(reinterpret_cast<void*>(winId()));
            // The app's "System" theme follows the same setting, and Qt tells nobody when it
            // changes, so the message is passed on as Qt's theme-change event.
            QEvent change(QEvent::ThemeChange);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
            break;
        }
        case win::NativeEvent::RestoreRequested:
            // A later start asks; restoring through Qt keeps its visibility true.
            restore();
            *result = 0;
            return true;
        case win::NativeEvent::Other:
            break;
    }
#endif
    return QQuickWindow::nativeEvent(type, message, result);
}

}  // namespace vamu::host
