// vamu-awg: reads its configuration from standard input, brings up the AmneziaWG tunnel in
// user space and serves it as a SOCKS5 proxy on loopback. Set-up failures are told only by
// the exit code; nothing is ever written to standard output or standard error.
#include <fcntl.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <csignal>
#include <iostream>

#include "windows-awg/config.h"
#include "windows-awg/device.h"
#include "windows-awg/dialer.h"
#include "windows-awg/exit_codes.h"
#include "windows-awg/lwip_stack.h"
#include "windows-awg/outer_bind.h"
#include "windows-awg/relay.h"
#include "windows-awg/socks5.h"

namespace {

using namespace awg;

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

asio::awaitable<void> runTimers(Device& device, asio::io_context& io) {
    asio::steady_timer timer(io);
    for (;;) {
        device.tick();
        timer.expires_after(std::chrono::milliseconds(100));
        co_await timer.async_wait(asio::use_awaitable);
    }
}

asio::awaitable<void> acceptLoop(asio::ip::tcp::acceptor& acceptor, Dialer& dialer,
                                 const SocksAuthenticator& auth, Device& device,
                                 asio::io_context& io) {
    try {
        for (;;) {
            asio::ip::tcp::socket client = co_await acceptor.async_accept(asio::use_awaitable);
            asio::co_spawn(io, serveClient(std::move(client), dialer, auth), asio::detached);
        }
    } catch (const std::exception&) {
    }
    device.close();
    io.stop();
}

}  // namespace

int main() {
    silenceOutput();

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

    asio::io_context io(1);
    std::unique_ptr<Stack> stack;
    try {
        stack = std::make_unique<Stack>(io, config.addresses, static_cast<std::size_t>(config.mtu),
                                        asio::ip::make_address("1.1.1.1"));
    } catch (const std::exception&) {
        return kExitStackFailed;
    }

    OuterBind bind(io);
    DeviceOptions options;
    options.mtu = static_cast<std::size_t>(config.mtu);
    Device device(
        bind, [&stack](std::span<const std::uint8_t> p) { stack->input(p); }, options);
    stack->setOutput([&device](std::span<const std::uint8_t> p) { device.sendInner(p); });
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

    asio::ip::tcp::acceptor acceptor(io);
    try {
        if (config.port > 65535)
            return kExitListenFailed;
        const asio::ip::tcp::endpoint local(asio::ip::make_address_v4("127.0.0.1"),
                                            static_cast<std::uint16_t>(config.port));
        acceptor.open(local.protocol());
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
    asio::co_spawn(io, runTimers(device, io), asio::detached);
    asio::co_spawn(io, acceptLoop(acceptor, dialer, auth, device, io), asio::detached);
    io.run();
    bind.close();
    return kExitListenerStopped;
}
