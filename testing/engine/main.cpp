// A stand-in for the engine in tests and the demo (see README.md): it checks the document it is
// given, then answers the control API's traffic totals behind the document's bearer secret.

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "testing/engine/control_api.h"
#include "testing/engine/document_check.h"
#include "testing/engine/reach.h"

namespace {

// An unset variable and one that does not hold a whole number both leave ok false, so either gives
// the fallback. A variable set to 0 counts as a real value.
int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args != QStringList{"run", "-c", "stdin"}) {
        std::fprintf(stderr, "usage: vamu-core run -c stdin\n");
        return 2;
    }
    // Reads up to end of input, so nothing below runs until the writer closes its end of the pipe.
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    // The record is written before the text is parsed, so a document that is refused below is
    // still there to inspect, byte for byte.
    if (const QString record = qEnvironmentVariable("VAMU_FAKE_CORE_RECORD"); !record.isEmpty()) {
        QFile file(record);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.data(), static_cast<qint64>(text.size()));
        }
    }
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, and
    // checkDocument receives that value like any other.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    std::string reason;
    const std::optional<vamu::stand_in::ControlSettings> settings =
        vamu::stand_in::checkDocument(document, reason);
    if (!settings) {
        std::fprintf(stderr, "vamu-core stand-in: refused document: %s\n", reason.c_str());
        return 1;
    }

    // This check blocks and runs before the event loop starts. The control port therefore stays
    // closed until the line has been echoed, and a failure ends the process with code 4.
    if (const QString target = qEnvironmentVariable("VAMU_FAKE_CORE_REACH"); !target.isEmpty()) {
        const std::string failed =
            vamu::stand_in::reachThroughOutbound(document, target.toStdString());
        if (!failed.empty()) {
            std::fprintf(stderr, "vamu-core stand-in: reach failed: %s\n", failed.c_str());
            return 4;
        }
    }

    vamu::stand_in::ControlApi api(
        settings->secret, vamu::stand_in::totalsModeFrom(
                              qEnvironmentVariable("VAMU_FAKE_CORE_TOTALS").toStdString()));
    // One code serves both the timed exit and the exit triggered by a file.
    const int code = envInt("VAMU_FAKE_CORE_EXIT_CODE", 1);
    // The default of -1 leaves the timed exit off, while 0 means exit on the first turns of the
    // loop.
    const int exitAfter = envInt("VAMU_FAKE_CORE_EXIT_AFTER_MS", -1);
    if (exitAfter >= 0) {
        QTimer::singleShot(exitAfter, &app, [code] { QCoreApplication::exit(code); });
    }
    // A test that runs its own clock cannot time an exit in real milliseconds: it creates this
    // file at the moment it wants the engine gone.
    if (const QString trigger = qEnvironmentVariable("VAMU_FAKE_CORE_EXIT_WHEN");
        !trigger.isEmpty()) {
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [trigger, code] {
            if (QFile::exists(trigger)) {
                QCoreApplication::exit(code);
            }
        });
        poll->start(10);
    }
    const auto listen = [&api, port = settings->port] {
        if (!api.listen(port)) {
            std::fprintf(stderr, "vamu-core stand-in: cannot listen on 127.0.0.1:%d\n", port);
            QCoreApplication::exit(3);
        }
    };
    // Even a delay of 0 goes through the timer, so listen runs inside app.exec(). A call to
    // exit(3) made before the loop had started would have no effect.
    QTimer::singleShot(envInt("VAMU_FAKE_CORE_LISTEN_DELAY_MS", 0), &app, listen);
    return app.exec();
}
