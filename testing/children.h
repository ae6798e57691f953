#pragma once
// The child processes of this test process that still exist, zombies included, so a test can
// wait until every child it caused has ended and been reaped.

#include <QDir>
#include <QFile>
#include <QString>
#include <vector>

namespace vamu::testing {

inline std::vector<qint64> childProcesses() {
    std::vector<qint64> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& pid : children.readAll().split(' ')) {
            if (!pid.trimmed().isEmpty()) {
                out.push_back(pid.trimmed().toLongLong());
            }
        }
    }
    return out;
}

}  // namespace vamu::testing
