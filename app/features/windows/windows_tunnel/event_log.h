#pragma once
// The event log vpn-events.log: one line per event, an ISO 8601 UTC time and a text. Lines are
// written one at a time in the order they were logged; the file is replaced by the new line
// once it has grown past 131072 bytes.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "app/core/async/completer.h"
#include "app/core/async/task.h"

namespace vamu::tunnel {

inline constexpr qint64 kEventLogLimit = 131072;

// "2025-01-02T03:04:05.678Z", with three more digits when the microseconds are not zero.
QByteArray eventLine(std::chrono::system_clock::time_point at, const QString& text);

class EventLog {
public:
    // `folder()` is asked at every write, so the folder is created when it went missing.
    explicit EventLog(std::function<QString()> folder);
    // Lines still queued are written now, so none is lost when the controller goes.
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Queues a line made now; the write happens on the event loop. An I/O failure loses it.
    void log(const QByteArray& line);
    // Completes when every line queued so far has been handled.
    async::Task<void> flushed();
    QString path() const;

private:
    void drain();

    struct Queue {
        std::deque<QByteArray> pending;
        bool posted = false;
        bool alive = true;
        async::Completer<void> idle;
    };

    std::function<QString()> folder_;
    // Shared with the posted drain, which may run after the log is gone.
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace vamu::tunnel
