/*
 * Formats event lines and appends them to a file from the event loop rather than in the caller.
 * log() queues a line and posts at most one drain at a time, which writes all that is pending in
 * order and then completes the waiters of flushed(). The queue is shared with the posted callback,
 * and its alive flag tells that callback whether the log still exists.
 */
#include "app/features/windows/windows_tunnel/event_log.h"

#include <QDateTime>

#include "app/core/async/loop.h"
#include "app/core/errors/failure.h"
#include "app/core/files/files.h"

namespace vamu::tunnel {

QByteArray eventLine(std::chrono::system_clock::time_point at, const QString& text) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(at.time_since_epoch()).count();
    // Floor division, so times before 1970 keep their digits right too.
    const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    const int extra = static_cast<int>(micros - ms * 1000);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    QString stamp = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extra != 0) {
        stamp += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    }
    return (stamp + QStringLiteral("Z ") + text + QLatin1Char('\n')).toUtf8();
}

EventLog::EventLog(std::function<QString()> folder) : folder_(std::move(folder)) {}

EventLog::~EventLog() {
    drain();
    queue_->alive = false;
}

QString EventLog::path() const {
    return folder_() + QStringLiteral("/vpn-events.log");
}

void EventLog::log(const QByteArray& line) {
    Queue& q = *queue_;
    // A new burst needs a fresh completer, because the previous one was completed by the last
    // drain.
    if (q.pending.empty() && !q.posted) {
        q.idle = async::Completer<void>();
    }
    q.pending.push_back(line);
    if (!q.posted) {
        q.posted = true;
        async::post([queue = queue_, this] {
            // The flag is read through the shared queue before `this` is touched, since the
            // destructor may have run by now.
            if (queue->alive) {
                drain();
            }
        });
    }
}

void EventLog::drain() {
    Queue& q = *queue_;
    while (!q.pending.empty()) {
        // The line leaves the queue before the write, so a failed write is not retried and cannot
        // block later lines.
        const QByteArray line = std::move(q.pending.front());
        q.pending.pop_front();
        try {
            files::ensureFolder(folder_());
            files::appendOrReplace(path(), line, kEventLogLimit);
        } catch (const IoError&) {
            // The log must never take the client down; the line is lost.
        }
    }
    q.posted = false;
    q.idle.complete();
}

async::Task<void> EventLog::flushed() {
    // This copy keeps the queue and its completer alive during the wait, even if the log is
    // destroyed.
    auto queue = queue_;
    if (queue->pending.empty() && !queue->posted) {
        co_return;
    }
    co_await queue->idle.wait();
}

}  // namespace vamu::tunnel
