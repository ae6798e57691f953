#pragma once
// Values that belong to the whole run rather than to one screen.

#include <QObject>

namespace vamu {

// The theme mode the user chose: system, light or dark (indexes 0, 1, 2). The root object
// rebuilds the interface when it changes. The window has one (`instance`), which the entry hands
// to the controller.
class DesktopTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    enum Mode { System = 0, Light = 1, Dark = 2 };
    static DesktopTheme& instance();
    int mode() const { return mode_; }
    void setMode(int mode);

signals:
    void modeChanged();

private:
    int mode_ = System;
};

}  // namespace vamu
