#pragma once
// A child process on the event loop: started, written to, drained, awaited and killed without
// ever blocking the loop. Children cannot outlive the client: on Linux they get a parent-death
// signal, on Windows they join the host's kill-on-close job (the host sets that up) and get no
// console window.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/core/async/completer.h"
#include "app/core/async/task.h"

namespace vamu {

struct ProcessExit {
    int code = 0;
    bool crashed = false;  // killed by a signal or ended abnormally
};

class ChildProcess : public QObject {
    Q_OBJECT

public:
    enum class Output {
        Discard,  // read and dropped continuously, so a chatty child never blocks on a full pipe
        Capture,  // standard output kept (up to a limit); standard error dropped
    };
    struct Options {
        Output output = Output::Discard;
        qsizetype captureLimit = 1 << 20;
    };

    // Starts `program` with `arguments` (no shell). Fails with IoError when it cannot start.
    static async::Task<std::unique_ptr<ChildProcess>> start(QString program,
                                                            QStringList arguments,
                                                            Options options);
    static async::Task<std::unique_ptr<ChildProcess>> start(QString program,
                                                            QStringList arguments) {
        return start(std::move(program), std::move(arguments), Options{});
    }
    ~ChildProcess() override;

    // Writes to standard input; IoError("stdio is not connected") when it is already closed.
    void write(const QByteArray& data);
    void closeInput();

    // Forced end. The exit is still reported through exited().
    void kill();
    bool isRunning() const { return !exit_.isCompleted(); }
    qint64 processId() const;

    // Completes once with the exit; may be awaited any number of times, before or after.
    auto exited() const { return exit_.wait(); }
    // Standard output collected so far (Output::Capture).
    const QByteArray& output() const { return captured_; }

private:
    ChildProcess(Options options);
    void drain();

    Options options_;
    QProcess process_;
    QByteArray captured_;
    bool inputOpen_ = true;
    async::Completer<ProcessExit> exit_;
};

}  // namespace vamu
