// vamu-awg-responder: the server side of an AmneziaWG tunnel on this project's own device, for
// tests and benchmarks on Linux. It reads the device settings (set form, with listen_port and
// peers without endpoint) from standard input, creates the tun interface named by its one
// argument and moves packets between the interface and the device until SIGTERM or SIGINT.
// Addresses, MTU and link state of the interface are set by whoever starts it.
//
// Two threads, as in vamu-awg: the device's thread runs the keys, the crypto and the outer
// sockets, this one the tun interface. Writing to the interface runs the system's TCP for the
// packet (and often the sender's next segments), sending on the outer socket runs its delivery;
// on one thread the two together would make this program the slower end of the tunnel.
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "windows-awg/device/device.h"
#include "windows-awg/exit_codes.h"
#include "windows-awg/responder/responder_exit_codes.h"
#include "windows-awg/responder/tun_device.h"
#include "windows-awg/stack/packet_handoff.h"
#include "windows-awg/transport/outer_bind.h"

namespace {

using namespace vamu::awg;

constexpr std::size_t kSettingsLimit = 65536;
// Reads from the interface at one wake-up before other work runs.
constexpr int kBurst = 256;

// Tun reads in bursts: one wake-up of the loop per burst, not per packet.
class TunPump {
public:
    TunPump(asio::io_context& io, TunDevice& tun, PacketHandoff& toDevice)
        : io_(io), tun_(tun), toDevice_(toDevice), descriptor_(io, tun.fd()) {}
    ~TunPump() { descriptor_.release(); }

    void start() {
        descriptor_.async_wait(asio::posix::descriptor_base::wait_read,
                               [this](const asio::error_code& ec) { onReadable(ec); });
    }
    bool failed() const { return failed_; }

private:
    void onReadable(const asio::error_code& ec) {
        if (ec) {
            return;
        }
        try {
            for (int i = 0; i < kBurst; ++i) {
                if (!tun_.read([this](std::span<const std::uint8_t> p) { toDevice_.push(p); })) {
                    break;
                }
            }
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "vamu-awg-responder: %s\n", e.what());
            failed_ = true;
            io_.stop();
            return;
        }
        start();
    }

    asio::io_context& io_;
    TunDevice& tun_;
    PacketHandoff& toDevice_;
    asio::posix::stream_descriptor descriptor_;
    bool failed_ = false;
};

void tickEvery100ms(asio::steady_timer& timer, Device& device, OuterBind& bind) {
    device.tick();
    // What the timers sent (keepalives, handshake retries) must not wait for the next burst.
    bind.flush();
    timer.expires_after(std::chrono::milliseconds(100));
    timer.async_wait([&timer, &device, &bind](const asio::error_code& ec) {
        if (!ec) {
            tickEvery100ms(timer, device, bind);
        }
    });
}

bool readSettings(std::string& out) {
    char chunk[4096];
    while (std::cin.read(chunk, sizeof chunk) || std::cin.gcount() > 0) {
        out.append(chunk, static_cast<std::size_t>(std::cin.gcount()));
        if (out.size() > kSettingsLimit) {
            return false;
        }
    }
    return std::cin.eof();
}

bool ipv6Available(asio::io_context& io) {
    asio::ip::udp::socket probe(io);
    asio::error_code ec;
    probe.open(asio::ip::udp::v6(), ec);
    return !ec;
}

int fail(int code, const char* what) {
    std::fprintf(stderr, "vamu-awg-responder: %s\n", what);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vamu-awg-responder <tun name> < settings\n");
        return kResponderUsage;
    }
    std::string settings;
    if (!readSettings(settings)) {
        return fail(kResponderInputUnreadable, "settings unreadable or above 64 KiB");
    }
    try {
        initCrypto();
    } catch (const std::exception& e) {
        return fail(kExitDeviceDown, e.what());
    }

    asio::io_context tunIo(1), deviceIo(1);
    // The device below runs at the default MTU.
    OuterBind bind(deviceIo, DeviceOptions{}.mtu);
    std::unique_ptr<TunDevice> tun;
    PacketHandoff toTun(
        tunIo,
        [&tun](PacketHandoff::Burst burst) {
            for (std::span<const std::uint8_t> p : burst) {
                tun->write(p);
            }
        },
        [&tun] { tun->flush(); });
    DeviceOptions options;
    options.cryptoLanes = CryptoLanes::forThisMachine();
    Device device(
        bind, [&toTun](std::span<const std::uint8_t> p) { toTun.push(p); }, options);
    PacketHandoff toDevice(
        deviceIo, [&device](PacketHandoff::Burst burst) { device.sendInner(burst); },
        [&bind] { bind.flush(); });
    try {
        device.configure(settings);
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "vamu-awg-responder: %s\n", e.what());
        return exitCodeForSettingsError(e.what());
    }
    wipe(settings.data(), settings.size());

    try {
        bind.open(device.listenPort(), ipv6Available(deviceIo));
        device.up();
    } catch (const std::exception& e) {
        return fail(kExitDeviceDown, e.what());
    }
    // Caught before the interface exists: a starter that waits for the interface may stop the
    // responder at once, and that stop must end it cleanly, not by the signal's default action.
    asio::signal_set stop(tunIo, SIGTERM, SIGINT);
    stop.async_wait([&tunIo](const asio::error_code&, int) { tunIo.stop(); });
    // Opened last: once the interface exists, the device listens, so a starter may wait for it.
    try {
        tun = std::make_unique<TunDevice>(argv[1]);
    } catch (const std::system_error& e) {
        return fail(kResponderTunFailed, e.what());
    }

    TunPump pump(tunIo, *tun, toDevice);
    asio::steady_timer timer(deviceIo);
    bind.startReceiving(device);
    tickEvery100ms(timer, device, bind);
    std::thread deviceThread([&deviceIo] { deviceIo.run(); });
    pump.start();
    tunIo.run();
    // The device closes on its own thread, then that thread ends.
    asio::post(deviceIo, [&] {
        timer.cancel();
        device.close();
        bind.close();
        deviceIo.stop();
    });
    deviceThread.join();
    return pump.failed() ? kResponderTunFailed : kResponderStopped;
}
