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

QString EventLog::path() const { return folder_() + QStringLiteral("/vpn-events.log"); }

void EventLog::log(const QByteArray& line) {
    if (pending_.empty() && !draining_) {
        idle_ = async::Completer<void>();
    }
    pending_.push_back(line);
    if (!draining_) {
        draining_ = true;
        async::post([this] { drain(); });
    }
}

void EventLog::drain() {
    while (!pending_.empty()) {
        const QByteArray line = std::move(pending_.front());
        pending_.pop_front();
        try {
            const QString folder = folder_();
            files::ensureFolder(folder);
            files::appendOrReplace(path(), line, kEventLogLimit);
        } catch (const IoError&) {
            // The log must never take the client down; the line is lost.
        }
    }
    draining_ = false;
    idle_.complete();
}

async::Task<void> EventLog::flushed() {
    if (pending_.empty() && !draining_) {
        co_return;
    }
    co_await idle_.wait();
}

}  // namespace vamu::tunnel
