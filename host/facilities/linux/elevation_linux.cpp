#include "host/facilities/linux/elevation_linux.h"

#include <unistd.h>

#include <QProcess>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "host/facilities/elevation.h"
#include "host/facilities/instance.h"

namespace vamu::host {

namespace {
// pkexec from the system, never looked up on PATH.
constexpr char kPkexec[] = "/usr/bin/pkexec";

// pkexec turns into the elevated copy, so it runs as long as that copy does. Once the copy is up
// this process lets go of it and ends: a QProcess destroyed while its program runs would try to
// kill it (refused, it is root's) and then wait 30 seconds for it to end.
class Relaunch final : public QProcess {
public:
    void letGo() { setProcessState(QProcess::NotRunning); }
};
}  // namespace

bool isElevated() {
    return ::geteuid() == 0;
}

std::optional<std::vector<std::string>> pkexecArguments(const std::string& executablePath,
                                                        bool startup) {
    if (executablePath.empty() || executablePath.front() != '/' ||
        executablePath.find('=') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    if (executablePath != kPackagedHost) {
        arguments.push_back("/usr/bin/env");
        for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
            if (const char* value = std::getenv(name)) {
                arguments.push_back(std::string(name) + "=" + value);
            }
        }
    }
    arguments.push_back(executablePath);
    if (startup) {
        arguments.push_back(elevatedParameters(true));
    }
    return arguments;
}

RelaunchResult relaunchElevated(const std::string& executablePath, bool startup) {
    const auto command = pkexecArguments(executablePath, startup);
    if (!command || !std::filesystem::exists(kPkexec)) {
        return RelaunchResult::Failed;
    }
    QStringList arguments;
    for (const std::string& argument : *command) {
        arguments << QString::fromLocal8Bit(argument.c_str());
    }
    Relaunch pkexec;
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
            pkexec.letGo();
            return RelaunchResult::Started;
        }
    }
    pkexec.kill();
    pkexec.waitForFinished(1000);
    return RelaunchResult::Failed;
}

}  // namespace vamu::host
