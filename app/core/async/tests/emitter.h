#pragma once
#include <QObject>
#include <QString>

namespace vamu::async {

// A sender of one signal with two arguments, for the tests of awaiting signals.
class Emitter : public QObject {
    Q_OBJECT
signals:
    void changed(int value, QString text);
};

}  // namespace vamu::async
