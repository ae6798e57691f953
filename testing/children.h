#pragma once
// The child processes of this test process that still exist, zombies included, so a test can
// wait until every child it caused has ended and been reaped. Read from every process's stat
// line, since not every kernel lists a task's children.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <vector>

namespace vamu::testing {

inline std::vector<qint64> childProcesses() {
    std::vector<qint64> out;
    const qint64 self = ::getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;  // ended meanwhile
        }
        // "pid (name) state ppid …"; the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == self) {
            out.push_back(pid);
        }
    }
    return out;
}

}  // namespace vamu::testing
