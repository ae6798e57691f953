// vamu-awg: reads its configuration from standard input, brings up the AmneziaWG tunnel in
// user space and serves it as a SOCKS5 proxy on loopback. Set-up failures are told only by
// the exit code; nothing is ever written to standard output or standard error.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <csignal>
#include <iostream>
#include <thread>

#include "windows-awg/config.h"
#include "windows-awg/device/device.h"
#include "windows-awg/exit_codes.h"
#include "windows-awg/proxy/accept_loop.h"
#include "windows-awg/proxy/dialer.h"
#include "windows-awg/proxy/relay.h"
#include "windows-awg/proxy/socks5.h"
#include "windows-awg/stack/lwip_stack.h"
#include "windows-awg/stack/packet_handoff.h"
#include "windows-awg/transport/outer_bind.h"

namespace {

using namespace vamu::awg;

// Libraries must not be able to print either, so both streams point nowhere.
void silenceOutput() {
#ifdef _WIN32
    const int null = ::_open("NUL", _O_WRONLY);
    if (null >= 0) {
        ::_dup2(null, 1);
        ::_dup2(null, 2);
        ::_close(null);
    }
#else
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    // A client that vanishes mid-write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

asio::awaitable<void> runTimers(Device& device, OuterBind& bind, asio::io_context& io) {
    asio::steady_timer timer(io);
    for (;;) {
        device.tick();
        bind.flush();
        timer.expires_after(std::chrono::milliseconds(100));
        co_await timer.async_wait(asio::use_awaitable);
    }
}

// The proxy runs until its listener fails for good; then the process ends.
asio::awaitable<void> serve(asio::ip::tcp::acceptor& acceptor, Dialer& dialer,
                            const SocksAuthenticator& auth, AcceptLimits limits,
                            asio::io_context& io) {
    co_await acceptLoop(acceptor, dialer, auth, limits);
    io.stop();
}

}  // namespace

int main() {
#ifdef _WIN32
    // Byte for byte: a text-mode stream would turn CR LF into LF and stop at Ctrl-Z, so the
    // input limit would count something other than the bytes written.
    ::_setmode(::_fileno(stdin), _O_BINARY);
#endif
    silenceOutput();
    // Every connection costs a descriptor, and any local program may open connections.
    const AcceptLimits limits = acceptLimitsForThisProcess();

    HelperConfig config;
    try {
        config = decodeConfig(readLimited(std::cin));
        validateConfig(config);
    } catch (const std::exception&) {
        return kExitBadConfiguration;
    }
    try {
        initCrypto();
    } catch (const std::exception&) {
        return kExitDeviceDown;
    }

    // Two threads: this one runs the TCP/IP stack and the SOCKS5 side, the device's thread
    // runs the keys, the crypto and the outer sockets. Inner packets cross between them in
    // bursts; neither side's objects are touched by the other thread. On a machine with cores
    // to spare, the device shares the encryption of each burst with threads of its own.
    asio::io_context stackIo(1), deviceIo(1);
    std::unique_ptr<Stack> stack;
    try {
        stack =
            std::make_unique<Stack>(stackIo, config.addresses, static_cast<std::size_t>(config.mtu),
                                    asio::ip::make_address("1.1.1.1"));
    } catch (const std::exception&) {
        return kExitStackFailed;
    }

    OuterBind bind(deviceIo, static_cast<std::size_t>(config.mtu));
    DeviceOptions options;
    options.mtu = static_cast<std::size_t>(config.mtu);
    options.cryptoLanes = CryptoLanes::forThisMachine();
    PacketHandoff toStack(
        stackIo,
        [&stack](PacketHandoff::Burst burst) {
            for (std::span<const std::uint8_t> p : burst) {
                stack->input(p);
            }
        },
        [&stack] { stack->endOfBurst(); });
    toStack.wakeAfterTurnOf(deviceIo);
    Device device(
        bind, [&toStack](std::span<const std::uint8_t> p) { toStack.push(p); }, options);
    PacketHandoff toDevice(
        deviceIo, [&device](PacketHandoff::Burst burst) { device.sendInner(burst); },
        [&bind] { bind.flush(); });
    stack->setOutput([&toDevice](std::span<const std::uint8_t> p) { toDevice.push(p); });
    try {
        device.configure(config.settings);
    } catch (const SettingsError& e) {
        return exitCodeForSettingsError(e.what());
    }
    // The text holds the private key; the device keeps its own copy from here on.
    wipe(config.settings.data(), config.settings.size());

    try {
        bool ipv6 = false;
        for (std::size_t i = 0; i < device.peerCount(); ++i) {
            const auto& endpoint = device.peer(i).endpoint;
            ipv6 = ipv6 || (endpoint && endpoint->address().is_v6());
        }
        bind.open(0, ipv6);
        device.up();
    } catch (const std::exception&) {
        return kExitDeviceDown;
    }

    asio::ip::tcp::acceptor acceptor(stackIo);
    try {
        if (config.port > 65535) {
            return kExitListenFailed;
        }
        const asio::ip::tcp::endpoint local(asio::ip::make_address_v4("127.0.0.1"),
                                            static_cast<std::uint16_t>(config.port));
        acceptor.open(local.protocol());
#ifdef _WIN32
        // Otherwise another program could bind the same port with SO_REUSEADDR and receive
        // the connections, and the password, meant for this listener.
        const BOOL exclusive = TRUE;
        if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                         reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
            return kExitListenFailed;
        }
#endif
        acceptor.bind(local);
        acceptor.listen();
    } catch (const std::exception&) {
        return kExitListenFailed;
    }

    const SocksAuthenticator auth("vamu", config.password);
    wipe(config.password.data(), config.password.size());
    Dialer dialer(*stack);
    stack->startTimers();
    bind.startReceiving(device);
    asio::co_spawn(deviceIo, runTimers(device, bind, deviceIo), asio::detached);
    std::thread deviceThread([&deviceIo] { deviceIo.run(); });
    asio::co_spawn(stackIo, serve(acceptor, dialer, auth, limits, stackIo), asio::detached);
    stackIo.run();
    // The listener is gone: the device closes on its own thread, then that thread ends.
    asio::post(deviceIo, [&] {
        device.close();
        bind.close();
        deviceIo.stop();
    });
    deviceThread.join();
    return kExitListenerStopped;
}
