#include "app/features/windows/windows_tunnel/engine/reality_bridge.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "app/core/async/completer.h"
#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"
#include "app/core/net/resolve.h"
#include "app/features/windows/windows_tunnel/engine/awg_config.h"
#include "app/features/windows/windows_tunnel/engine/bridge_outbounds.h"
#include "app/features/windows/windows_tunnel/engine/engine_process.h"
#include "app/features/windows/windows_tunnel/engine/loopback_port.h"
#include "app/features/windows/windows_tunnel/engine/reality_input.h"
#include "app/features/windows/windows_tunnel/engine/tunnel_config.h"
#include "app/features/windows/windows_tunnel/service/identity.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;

constexpr async::Millis kResolveLimit{6000};
constexpr int kPortTries = 40;
constexpr async::Millis kPortTryLimit{150};
constexpr async::Millis kPortTryPause{100};

// The first IPv4 address of a bridge's server. Its own address would loop the bridge into
// itself or never leave the machine.
async::Task<std::string> serverIPv4(std::string host) {
    const auto addresses = co_await net::resolveIPv4(QString::fromStdString(host), kResolveLimit);
    const QHostAddress& first = addresses.front();
    if (first.isLoopback() || first.isLinkLocal() || first.isMulticast()) {
        throw FormatError();
    }
    co_return first.toString().toStdString();
}

// One try: a connection that stands within the limit and is dropped at once. A try that runs
// out of time failed to connect like a refused one (a time-out is a socket error too).
async::Task<void> tryPort(int port, async::Clock& clock) {
    auto socket = std::make_unique<QTcpSocket>();
    async::Completer<bool> done;
    QObject::connect(socket.get(), &QTcpSocket::connected,
                     [done]() mutable { done.complete(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred,
                     [done](QAbstractSocket::SocketError) mutable { done.complete(false); });
    async::OneShotTimer limit(
        kPortTryLimit, [done]() mutable { done.complete(false); }, clock);
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    const bool connected = co_await done.wait();
    socket->abort();
    if (!connected) {
        throw IoError("bridge port not open");
    }
}

}  // namespace

async::Task<void> waitForBridgePort(int port, async::Clock& clock) {
    for (int attempt = 1;; ++attempt) {
        bool failed = false;
        try {
            co_await tryPort(port, clock);
        } catch (const IoError&) {
            if (attempt == kPortTries) {
                throw;
            }
            failed = true;
        }
        if (!failed) {
            co_return;
        }
        co_await async::sleepFor(kPortTryPause, clock);
    }
}

async::Task<Json> RealityBridge::start(ProfileUri profile, QString program, int controlPort,
                                       std::string controlSecret, UplinkLookup uplink,
                                       async::Clock& clock) {
    checkRealityProfile(profile);
    const std::string address = co_await serverIPv4(profile.host);
    const int socksPort = reserveLoopbackPort();
    const std::string password = token();
    const std::string interfaceName = co_await uplink(address);
    const Json input = realityInput(profile, address, socksPort, password, interfaceName);
    close();
    const QStringList arguments{"run", "-c", "stdin:"};
    process = co_await ChildProcess::start(std::move(program), arguments);
    feedDocument(*process, input);
    co_await waitForBridgePort(socksPort, clock);
    co_return tunnelConfig("", controlPort, controlSecret,
                           realityBridgeOutbound(socksPort, password));
}

async::Task<Json> RealityBridge::awg(std::string configuration, QString program, int controlPort,
                                     std::string controlSecret) {
    const AwgConfig config = parseAwgConfig(configuration);
    const AwgEndpoint endpoint = awgEndpoint(config);
    const std::string address = co_await serverIPv4(endpoint.host);
    const std::string settings = awgSettings(config, address, endpoint.port);
    const int proxyPort = reserveLoopbackPort();
    const std::string password = token();
    close();
    const QStringList noArguments;
    process = co_await ChildProcess::start(std::move(program), noArguments);
    feedDocument(*process, awgInput(config, proxyPort, password, settings));
    Json document =
        tunnelConfig("", controlPort, controlSecret, awgBridgeOutbound(proxyPort, password));
    // The helper's own datagrams to the server must not enter the tunnel they carry.
    excludeFromTunnel(document, address);
    if (awgIPv4Only(config)) {
        preferIPv4(document);
    }
    co_return document;
}

void RealityBridge::close() {
    if (!process) {
        return;
    }
    // Nobody awaits the exit: the process object reaps the killed child as it goes, which takes
    // no longer than the kill itself, and its watchers still hear of the exit.
    process->kill();
    process.reset();
}

}  // namespace vamu::tunnel
