/*
 * Measures how long a server's endpoint takes to answer, by TCP connect or by the ping tool.
 * measureEndpoint validates the record, resolves its host name, rejects addresses that
 * measurable() refuses, and then picks the probe with pingProbed. Because the tunnel may come up
 * during a wait, its state is checked both before and after a probe whose traffic could be drawn
 * into it. Bad input, timeouts and exceptions derived from std::exception all end as an empty
 * result.
 */
#include "app/features/windows/windows_tunnel/latency_probe.h"

#include <QTcpSocket>

#include "app/core/async/completer.h"
#include "app/core/async/timer.h"
#include "app/core/net/resolve.h"
#include "app/core/process/child_process.h"
#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/latency_rules.h"
#include "app/features/windows/windows_tunnel/ping_tool.h"

namespace vamu::tunnel {

namespace {

using Json = nlohmann::ordered_json;

// Connects and measures until the connection stands; the socket is dropped at once.
async::Task<std::optional<int>> tcpProbe(QHostAddress address, quint16 port,
                                         std::optional<QHostAddress> source, async::Millis limit) {
    auto socket = std::make_unique<QTcpSocket>();
    // Port 0 lets the system choose a local port. If the source address cannot be bound, there is
    // no result rather than a measurement over another route.
    if (source && !socket->bind(*source, 0)) {
        co_return std::nullopt;
    }
    // The callbacks hold copies of this completer, so the wait ends with whichever comes first:
    // connection, socket error or time limit.
    async::Completer<bool> done;
    QObject::connect(socket.get(), &QTcpSocket::connected,
                     [done]() mutable { done.complete(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred,
                     [done](QAbstractSocket::SocketError) mutable { done.complete(false); });
    async::OneShotTimer timer(limit, [done]() mutable { done.complete(false); });
    async::Stopwatch watch;
    watch.start();
    socket->connectToHost(address, port);
    const bool connected = co_await done.wait();
    watch.stop();
    socket->abort();
    if (!connected) {
        co_return std::nullopt;
    }
    // A connect that took less than a millisecond reads as 0 and is reported as 1.
    co_return std::max<int>(1, static_cast<int>(watch.elapsed().count()));
}

async::Task<std::optional<int>> pingProbe(QHostAddress address) {
    const QStringList arguments = pingArguments(address.toString());
    ChildProcess::Options options;
    options.output = ChildProcess::Output::Capture;
    options.captureLimit = 64 * 1024;
    auto process = co_await ChildProcess::start(pingProgram(), arguments, options);
    process->closeInput();
    co_await process->exited();
    // The result comes from the tool's printed text alone; its exit status is not consulted.
    co_return pingMilliseconds(process->output());
}

}  // namespace

// The protocol decides first, so a WIREGUARD record is pinged whatever its transport says. A
// record with neither field matches nothing here and gets the TCP probe.
bool pingProbed(const Json& record) {
    const auto transport = textOf(record, "transport");
    return textOf(record, "protocol") == "WIREGUARD" || transport == "UDP" || transport == "QUIC";
}

async::Task<std::optional<int>> measureEndpoint(ServerRecord record,
                                                std::optional<QHostAddress> source,
                                                std::function<bool()> tunneling,
                                                ProbeLimits limits) {
    try {
        const auto host = textOf(*record, "hostname");
        auto port = record->find("port");
        // The port must be a JSON integer from 1 to 65535; the string "443" gives no result. The
        // range is checked at 64 bits, before the narrowing to quint16 below could wrap a large
        // number.
        if (!host || host->empty() || port == record->end() || !port->is_number_integer() ||
            port->get<std::int64_t>() < 1 || port->get<std::int64_t>() > 65535) {
            co_return std::nullopt;
        }
        const auto addresses =
            co_await net::resolveIPv4(QString::fromStdString(*host), limits.resolve);
        const QHostAddress address = addresses.front();
        // Checked on the resolved address, because a public-looking name can still resolve to a
        // private one.
        if (!measurable(address)) {
            co_return std::nullopt;
        }
        if (!pingProbed(*record)) {
            // A probe bound to a source address may run while the tunnel is up; an unbound one may
            // not. The ping probe takes no source, so below the tunnel always rules it out.
            if (!source && tunneling()) {
                co_return std::nullopt;
            }
            const auto ms = co_await tcpProbe(address, static_cast<quint16>(port->get<int>()),
                                              source, limits.connect);
            // If the tunnel came up during the connect, the time may describe a path through it,
            // so even a successful measurement is dropped.
            if (!source && tunneling()) {
                co_return std::nullopt;
            }
            co_return ms;
        }
        if (tunneling()) {
            co_return std::nullopt;
        }
        const auto ms = co_await pingProbe(address);
        if (tunneling()) {
            co_return std::nullopt;
        }
        co_return ms;
    } catch (const std::exception&) {
        // A server that cannot be measured simply keeps the latency it had.
        co_return std::nullopt;
    }
}

}  // namespace vamu::tunnel
