/*
 * Runs curl as a child process and reduces one HTTPS request to true or false by comparing the
 * status code it prints. probeArguments shapes the command line so that this code is what lands on
 * standard output, runCurl turns a crash or nonzero exit into empty text, and windowsProbe bounds
 * the whole run in time and absorbs its failures.
 */
#include "app/features/windows/windows_tunnel/link_probe.h"

#include "app/core/async/combinators.h"
#include "app/core/deployment.h"
#include "app/core/process/child_process.h"
#include "app/features/windows/windows_tunnel/engine/engine_paths.h"

namespace vamu {

namespace {
constexpr async::Millis kProbeLimit{6000};

async::Task<QByteArray> runCurl(QStringList arguments) {
    ChildProcess::Options options;
    options.output = ChildProcess::Output::Capture;
    options.captureLimit = 64;
    auto curl = co_await ChildProcess::start(tunnel::curlProgram(), arguments, options);
    const ProcessExit ended = co_await curl->exited();
    if (ended.crashed || ended.code != 0) {
        // Empty text equals no status number, so the probe counts as failed even if curl printed a
        // code before it broke off.
        co_return QByteArray();
    }
    co_return curl->output();
}
}  // namespace

QStringList probeArguments(const std::string& url, bool ipv4Only) {
    // curl honours -q only as the first argument; it keeps a user's curlrc from changing the
    // probe.
    QStringList arguments{"-q"};
    if (ipv4Only) {
        arguments << "-4";
    }
    arguments << "--noproxy" << "*" << "--max-time" << "4" << "--silent" << "--output"
              << tunnel::nullDevice() << "--write-out" << "%{http_code}" << QString::fromStdString(url);
    return arguments;
}

async::Task<bool> windowsProbe(std::string url, int expectedStatus, bool ipv4Only) {
    try {
        const QStringList arguments = probeArguments(url, ipv4Only);
        const QByteArray printed = co_await async::withTimeout(runCurl(arguments), kProbeLimit);
        // The match is exact: 200 fails where 204 is expected, and so does a redirect, which curl
        // is not told to follow.
        co_return printed == QByteArray::number(expectedStatus);
    } catch (...) {
        // A probe that cannot run, hangs or breaks only counts as failed.
        co_return false;
    }
}

ProbeUrls deployedProbeUrls() {
    return ProbeUrls{std::string(deployment::probe204Url), std::string(deployment::probePageUrl),
                     std::string(deployment::probeTraceUrl)};
}

}  // namespace vamu
