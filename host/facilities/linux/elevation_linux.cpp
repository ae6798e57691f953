#include <QProcess>
#include <QThread>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "host/facilities/elevation.h"
#include "host/facilities/instance.h"

namespace vamu::host {

namespace {
// pkexec from the system, never looked up on PATH.
constexpr char kPkexec[] = "/usr/bin/pkexec";
}  // namespace

bool isElevated() { return ::geteuid() == 0; }

RelaunchResult relaunchElevated(const std::string& executablePath, bool startup) {
    if (executablePath.empty() || !std::filesystem::exists(kPkexec)) {
        return RelaunchResult::Failed;
    }
    // pkexec clears the environment; the elevated copy needs the display to show its window.
    QStringList arguments{"/usr/bin/env"};
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
        if (const char* value = std::getenv(name)) {
            arguments << QString::fromLocal8Bit(name) + "=" + QString::fromLocal8Bit(value);
        }
    }
    arguments << QString::fromStdString(executablePath);
    if (startup) {
        arguments << QString::fromStdString(elevatedParameters(true));
    }
    QProcess pkexec;
    pkexec.start(kPkexec, arguments);
    if (!pkexec.waitForStarted(5000)) {
        return RelaunchResult::Failed;
    }
    // pkexec runs as long as the elevated copy does, so success is seen as that copy's instance
    // appearing; pkexec ending first means the prompt was declined or failed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pkexec.waitForFinished(100)) {
            return RelaunchResult::Failed;
        }
        if (instanceRunning()) {
            pkexec.setParent(nullptr);
            return RelaunchResult::Started;
        }
    }
    pkexec.kill();
    pkexec.waitForFinished(1000);
    return RelaunchResult::Failed;
}

}  // namespace vamu::host
