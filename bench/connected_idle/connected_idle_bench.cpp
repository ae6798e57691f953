// A connected client left alone: the controller with the stand-in engine and the demo service
// (both separate processes, so their work is not counted), idle for 60 s by default. Prints the
// client process's own CPU time as a share of one core (children excluded) and its resident
// memory every 10 s; the goal is under 0.5 % and flat memory.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "app/core/async/task.h"
#include "app/core/async/timer.h"
#include "app/core/channel/method_channel.h"
#include "app/features/windows/windows_tunnel/engine/loopback_port.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace {

using namespace vamu;

// Connects a tunnel to a local demo service, lets it settle and then samples this process's CPU
// time and resident memory while nothing is asked of it. main wires the parts together and starts
// a coroutine that the Qt event loop drives; that coroutine connects, measures, disconnects, sets
// the exit code and quits the loop. CPU figures are differences from a baseline taken after
// settling, so the cost of starting and connecting is left out.
double cpuSeconds() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    return static_cast<double>(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
           static_cast<double>(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
}

// Resident memory in kB as the kernel reports it, or -1 if the file cannot be opened or has no
// such line.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // Cutting the six characters of the label and trimming turns "VmRSS:   51200 kB" into
            // "51200 kB", whose first word is the number.
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// The host's side: a tunnel is allowed, the uplink is fixed, the binding id is known.
channel::Reply hostAnswer(const channel::MethodCall& call) {
    if (call.method == "binding") {
        return channel::Success{std::string(64, 'b')};
    }
    if (call.method == "defaultUplink") {
        return channel::Success{"3/192.0.2.1/192.0.2.20"};
    }
    if (call.method == "canStartTunnel") {
        return channel::Success{true};
    }
    // Other methods get an empty success, not an error.
    return channel::Success{};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Below 10 s the loop would print no row, so a smaller or non-numeric argument is raised to
    // 10.
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    QTemporaryDir dir;
    const int port = tunnel::reserveLoopbackPort();
    QProcess service;
    // Only the service's error output is passed through. Its standard output stays with this
    // process, because the first data there is the sign that it is ready.
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(VAMU_DEMO_SERVICE), {dir.path(), QString::number(port)});
    if (!service.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the demo service did not start\n");
        return 1;
    }
    const QString ca = dir.path() + "/ca.pem";
    // Set before the tunnel exists, so that whatever reads the variable later, including child
    // processes that inherit the environment, finds the demo service's certificate file.
    qputenv("CURL_CA_BUNDLE", ca.toUtf8());

    channel::LocalMessengerPair pair;
    // Both ends of the pair live in this process and must use the same channel name. The handler
    // is installed before the tunnel is created, so its first call already finds an answer.
    channel::MethodChannel hostSide(pair.host(), "com.vamunet/windows_preview");
    hostSide.setCallHandler(hostAnswer);
    channel::MethodChannel appSide(pair.app(), "com.vamunet/windows_preview");

    tunnel::TunnelSetup setup;
    setup.hostReady = true;
    // The tunnel keeps working through this pointer, so the channel is declared before the tunnel
    // and is destroyed after it.
    setup.host = &appSide;
    setup.folder = dir.path() + "/Vamunet";
    setup.service.host = "localhost";
    setup.service.port = port;
    setup.service.pinnedAddress = "127.0.0.1";
    setup.service.extraCaFile = ca.toStdString();
    setup.enginePath = QStringLiteral(VAMU_STAND_IN_ENGINE);
    const std::string base = "https://localhost:" + std::to_string(port);
    // The probes also go to the demo service, so the measurement does not depend on an outside
    // network.
    setup.probeUrls = ProbeUrls{base + "/generate_204", base + "/", base + "/cdn-cgi/trace"};
    tunnel::Tunnel tunnel(std::move(setup));
    tunnel.initState();
    tunnel.afterFirstFrame();

    int exitCode = 0;
    // The coroutine uses main's locals by reference, and the lambda holding those references must
    // outlive it. Both hold because main stays in app.exec until the coroutine calls quit.
    auto measure = [&]() -> async::Task<void> {
        // Waits at most 30 s (300 steps of 100 ms) for the start-up work, then tries to connect
        // either way.
        for (int i = 0; i < 300 && (tunnel.fields().loadingServers || tunnel.fields().busy); ++i) {
            co_await async::sleepFor(async::Millis(100));
        }
        co_await tunnel.begin();
        if (!tunnel.fields().status.startsWith("Connected")) {
            std::fprintf(stderr, "not connected: %s\n", qPrintable(tunnel.fields().status));
            exitCode = 1;
            app.quit();
            co_return;
        }
        // Settle past the first report and link check, then measure.
        co_await async::sleepFor(async::Millis(12000));
        const double cpu0 = cpuSeconds();
        const long kb0 = residentKb();
        std::printf("connected; idle for %d s\n%6s %10s %10s\n", seconds, "s", "cpu %", "rss kB");
        for (int s = 10; s <= seconds; s += 10) {
            co_await async::sleepFor(async::Millis(10000));
            // The share is cumulative since the baseline, not per row: 0.06 s of CPU after 30 s
            // prints 0.200.
            std::printf("%6d %10.3f %10ld\n", s, 100.0 * (cpuSeconds() - cpu0) / s, residentKb());
        }
        const double share = 100.0 * (cpuSeconds() - cpu0) / seconds;
        const long kb1 = residentKb();
        std::printf(
            "client CPU %.3f %% of one core (goal < 0.5 %%), memory %ld -> %ld kB, status %s\n",
            share, kb0, kb1, qPrintable(tunnel.fields().status));
        // Only the CPU share decides the exit code; the memory figures are for the reader to
        // judge.
        exitCode = share < 0.5 ? 0 : 1;
        // Disconnecting is awaited before quit, while the event loop still runs to carry it out.
        co_await tunnel.cancel();
        app.quit();
    };
    async::spawn(measure());
    app.exec();
    // The service is stopped here, with up to 5 s to exit, before the temporary folder it was
    // given is removed at the end of main.
    service.terminate();
    service.waitForFinished(5000);
    return exitCode;
}
