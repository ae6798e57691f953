#pragma once
// The root object: the application frame around the one main screen. It carries the title,
// the theme mode and whether the host passed its check.

#include <QObject>
#include <QString>

namespace vamu {

class VamuWindowsPreview : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hostReady READ hostReady CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeModeChanged)

public:
    explicit VamuWindowsPreview(bool hostReady, QObject* parent = nullptr);

    bool hostReady() const { return hostReady_; }
    QString title() const { return QStringLiteral("Vamunet - Windows preview"); }
    int themeMode() const;

signals:
    void themeModeChanged();

private:
    bool hostReady_;
};

}  // namespace vamu
