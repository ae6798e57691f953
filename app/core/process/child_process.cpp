/*
 * Wraps a QProcess so that a coroutine can start a child, feed it and await its end. start()
 * builds the object, launches the program and returns once the launch is confirmed or throws when
 * it failed. From then on Qt's signals drive the object: data on either stream leads to drain(),
 * and the end of the child completes exit_, which exited() and isRunning() read. The event loop
 * therefore has to keep running for output to be collected and the exit to be seen.
 */
#include "app/core/process/child_process.h"

#include "app/core/errors/failure.h"

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vamu {

ChildProcess::ChildProcess(Options options) : options_(options) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, &ChildProcess::drain);
    QObject::connect(&process_, &QProcess::readyReadStandardError, this, &ChildProcess::drain);
    QObject::connect(&process_, &QProcess::finished, this,
                     [this](int code, QProcess::ExitStatus status) {
                         // Collects what is still buffered before the exit completes, so a
                         // coroutine resumed by exited() finds the whole capture in output().
                         drain();
                         exit_.complete(ProcessExit{code, status == QProcess::CrashExit});
                     });
    QObject::connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // A child that never started or vanished without a finished signal still ends.
        if (e == QProcess::FailedToStart || process_.state() == QProcess::NotRunning) {
            // There is no exit code to report here, so -1 goes with the crashed flag.
            exit_.complete(ProcessExit{-1, true});
        }
    });
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec, so only async-signal-safe calls belong here.
    process_.setChildProcessModifier([] {
        // Dies with the client however the client ends. If the client is already gone by now,
        // the signal would never come, so end at once.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Checked after the signal is requested: in the other order, a client that died between
        // the two calls would be missed.
        if (::getppid() == 1) {
            ::_exit(127);
        }
    });
#endif
#ifdef Q_OS_WIN
    process_.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        // Added with |= so that the flags Qt has already set stay.
        args->flags |= CREATE_NO_WINDOW;
    });
#endif
}

ChildProcess::~ChildProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        // Reap it so no zombie stays behind; kill is immediate, so this does not wait long.
        process_.waitForFinished(1000);
    }
}

async::Task<std::unique_ptr<ChildProcess>> ChildProcess::start(QString program,
                                                               QStringList arguments,
                                                               Options options) {
    // The constructor is private, out of reach of make_unique. The unique_ptr also destroys the
    // child when a throw below leaves this coroutine.
    std::unique_ptr<ChildProcess> child(new ChildProcess(options));
    async::Completer<bool> outcome;
    // Both handlers are connected before the launch, because start() can raise these signals
    // before it returns.
    QObject::connect(&child->process_, &QProcess::started, child.get(),
                     [outcome]() mutable { outcome.complete(true); });
    QObject::connect(&child->process_, &QProcess::errorOccurred, child.get(),
                     [outcome](QProcess::ProcessError e) mutable {
                         if (e == QProcess::FailedToStart) {
                             outcome.complete(false);
                         }
                     });
    child->process_.start(program, arguments, QIODevice::ReadWrite);
    if (child->process_.state() == QProcess::NotRunning) {
        throw IoError("cannot start " + program.toStdString() + ": " +
                      child->process_.errorString().toStdString());
    }
    // A state of Running means that the launch was already confirmed inside start(), which leaves
    // nothing to wait for.
    if (child->process_.state() == QProcess::Starting) {
        // Awaited on its own line: GCC 12 mishandles co_await inside conditions.
        const bool started = co_await outcome.wait();
        if (!started) {
            throw IoError("cannot start " + program.toStdString() + ": " +
                          child->process_.errorString().toStdString());
        }
    }
    co_return child;
}

void ChildProcess::drain() {
    QByteArray out = process_.readAllStandardOutput();
    process_.readAllStandardError();
    if (options_.output == Output::Capture && captured_.size() < options_.captureLimit) {
        // Keeps only what still fits. With the default limit of 1048576 and 1048000 bytes held, a
        // chunk of 4096 adds 576 and the rest is dropped.
        captured_.append(out.left(options_.captureLimit - captured_.size()));
    }
}

void ChildProcess::write(const QByteArray& data) {
    if (!inputOpen_ || process_.state() == QProcess::NotRunning) {
        throw IoError("stdio is not connected");
    }
    // Only queues the bytes; the event loop sends them.
    process_.write(data);
}

void ChildProcess::closeInput() {
    inputOpen_ = false;
    // Bytes queued by write() still go out before the channel closes.
    process_.closeWriteChannel();
}

void ChildProcess::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
    }
}

// 0 when no child is running.
qint64 ChildProcess::processId() const { return process_.processId(); }

}  // namespace vamu
