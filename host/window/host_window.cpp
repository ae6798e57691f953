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
    setGeometry(10, 10, 1280, 720);
#ifdef Q_OS_WIN
    win::applyTitleBarTheme(reinterpret_cast<void*>(winId()));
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

void HostWindow::hideToTray() { hide(); }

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
        case win::NativeEvent::ColorsChanged:
            win::applyTitleBarTheme(reinterpret_cast<void*>(winId()));
            break;
        case win::NativeEvent::Other:
            break;
    }
#endif
    return QQuickWindow::nativeEvent(type, message, result);
}

}  // namespace vamu::host
