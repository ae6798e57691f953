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
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)

public:
    explicit VamuWindowsPreview(bool hostReady, QObject* parent = nullptr);

    bool hostReady() const { return hostReady_; }
    QString title() const { return QStringLiteral("Vamunet - Windows preview"); }
    int themeMode() const;
    int themeAnimationMs() const { return 200; }

signals:
    void themeModeChanged();

private:
    bool hostReady_;
};

}  // namespace vamu
