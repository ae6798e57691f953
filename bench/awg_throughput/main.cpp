// One TCP stream down and one up through SOCKS5 -> vamu-awg -> wireguard-go, side by side with
// the same transfers through a wireguard-go client's tun device to the same wireguard-go peer;
// and through SOCKS5 -> vamu-awg -> vamu-awg-responder (our own device on both ends), side by
// side with a wireguard-go client against that responder, so that the peer does not cap both
// clients alike and the client's own limit shows.
// Needs root (network namespaces). Usage: awg_throughput [megabytes per transfer] [transfers]
// [baseline vamu-awg] where transfers, for a closer look at some, is a comma-separated list of
// awg, go, own and gor (the four paths) and base (the baseline build against the responder,
// when one is given), each followed by d or u (down or up): "awgu,ownu" runs only those, each
// with the client side's CPU seconds per GiB, or by e for the round trips of 1-byte echoes
// on an idle stream, or by t for when a download's first byte, 64 KiB, 1 MiB, 16 MiB and
// last byte arrived; "load" runs only the CPU, round-trip and parallel-stream figures.
// Run it on reserved cores (taskset): every program of the run inherits them, and the run
// prints them with the machine's load and how busy they were. Beside it, for a closer look
// while it runs: thread_stats.py (per-thread run time, run-queue waits, wake-ups),
// echo_stages.py (where an echo's time goes, from packet events recorded with perf) and
// lwip_send_queue.py (a helper's lwIP send queue and windows, sampled from its memory).
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/awg_throughput/load_figures.h"
#include "bench/awg_throughput/machine.h"
#include "bench/awg_throughput/streams.h"
#include "windows-awg/device/crypto.h"
#include "windows-awg/tests/child_process.h"
#include "windows-awg/tests/namespace_network.h"
#include "windows-awg/tests/test_support.h"

using namespace vamu::awg;
using namespace vamu::awg::testing;
using namespace vamu::awg::bench;

namespace {

// The wireguard-go daemon serving an interface: it starts itself again in the background, so
// its process is found by its command line.
pid_t wireguardGoFor(const std::string& interface) {
    const std::string wanted = std::string("wireguard-go") + '\0' + interface + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline");
        const std::string line((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const std::size_t slash = line.rfind('/', line.find('\0'));
        if (line.compare(slash == std::string::npos ? 0 : slash + 1, wanted.size(), wanted) == 0) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t bytes = (argc > 1 ? std::stoull(argv[1]) : 256) << 20;
    // Every program of the run inherits these cores: a run pinned to reserved ones says so.
    const CoreTimes coresAtStart;
    std::printf("cores %s; load average %s at the start\n", allowedCores().c_str(),
                loadAverage().c_str());
    initCrypto();
    NamespacePair net;
    if (const std::string why = net.create(); !why.empty()) {
        std::fprintf(stderr, "cannot run: %s\n", why.c_str());
        return 1;
    }
    const auto server = generateKeyPair(), helperKeys = generateKeyPair(),
               goClient = generateKeyPair(), goResponderClient = generateKeyPair();
    const std::string keyDir = "/tmp/vawg-bench-" + std::to_string(::getpid());
    std::ofstream(keyDir + "-server") << base64(server.privateKey) << "\n";
    std::ofstream(keyDir + "-client") << base64(goClient.privateKey) << "\n";
    std::ofstream(keyDir + "-client2") << base64(goResponderClient.privateKey) << "\n";
    const std::string p = "ip netns exec " + net.peer + " ",
                      c = "ip netns exec " + net.client + " ";
    const std::string go = "env WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 wireguard-go ";
    // wireguard-go names its control socket after the interface in a folder all namespaces share.
    const std::string id = std::to_string(::getpid() % 1000000);
    const std::string wgPeer = "vbp" + id, wgClient = "vbc" + id, wgToResponder = "vbq" + id;
    const bool ok = shell(p + go + wgPeer) &&
                    shell(p + "wg set " + wgPeer + " private-key " + keyDir +
                          "-server listen-port 51820 peer " + base64(helperKeys.publicKey) +
                          " allowed-ips 10.66.0.2/32 peer " + base64(goClient.publicKey) +
                          " allowed-ips 10.66.0.3/32") &&
                    shell("ip -n " + net.peer + " addr add 10.66.0.1/24 dev " + wgPeer) &&
                    shell("ip -n " + net.peer + " link set " + wgPeer + " mtu 1420 up") &&
                    shell(c + go + wgClient) &&
                    shell(c + "wg set " + wgClient + " private-key " + keyDir + "-client peer " +
                          base64(server.publicKey) + " endpoint " + net.peerAddress +
                          ":51820 allowed-ips 10.66.0.1/32") &&
                    shell("ip -n " + net.client + " addr add 10.66.0.3/24 dev " + wgClient) &&
                    shell("ip -n " + net.client + " link set " + wgClient + " mtu 1420 up");
    std::remove((keyDir + "-server").c_str());
    std::remove((keyDir + "-client").c_str());
    auto removeInterfaces = [&] {
        shell("ip -n " + net.peer + " link del " + wgPeer);
        shell("ip -n " + net.client + " link del " + wgClient);
        shell("ip -n " + net.client + " link del " + wgToResponder);
    };
    int listener = -1;
    if (ok) {
        listener = socketIn(net.peer, AF_INET, SOCK_STREAM);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(kBulkPort);
        // Any address: 10.66.0.1 behind wireguard-go and 10.67.0.1 behind the responder.
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::listen(listener, 16) != 0) {
            listener = -1;
        }
    }
    if (listener < 0) {
        std::fprintf(stderr, "cannot run: wireguard-go set-up failed\n");
        std::remove((keyDir + "-client2").c_str());
        removeInterfaces();
        net.destroy();
        return 1;
    }
    std::thread(serveBulk, listener).detach();

    const std::string settings =
        "private_key=" + hex(helperKeys.privateKey) + "\\npublic_key=" + hex(server.publicKey) +
        "\\nendpoint=" + net.peerAddress + ":51820\\nallowed_ip=0.0.0.0/0\\n\\n";
    ChildProcess helper({"ip", "netns", "exec", net.client, VAMU_AWG_EXE},
                        R"({"Addresses":["10.66.0.2"],"MTU":1420,"Port":)" +
                            std::to_string(kSocksPort) + R"(,"Password":")" + kPassword +
                            R"(","Settings":")" + settings + R"("})");

    // Our own device on both ends: a second vamu-awg (10.67.0.2) whose peer is
    // vamu-awg-responder on a tun interface (10.67.0.1) in the server's namespace; the bulk
    // server's address is local there, so the same server answers.
    const auto responderKeys = generateKeyPair(), ownKeys = generateKeyPair(),
               baseKeys = generateKeyPair();
    const std::string responderTun = "vbr" + id;
    ChildProcess responder(
        {"ip", "netns", "exec", net.peer, VAMU_AWG_RESPONDER_EXE, responderTun},
        "private_key=" + hex(responderKeys.privateKey) + "\nlisten_port=" +
            std::to_string(kResponderPort) + "\npublic_key=" + hex(ownKeys.publicKey) +
            "\nallowed_ip=10.67.0.2/32\npublic_key=" + hex(goResponderClient.publicKey) +
            "\nallowed_ip=10.67.0.3/32\npublic_key=" + hex(baseKeys.publicKey) +
            "\nallowed_ip=10.67.0.4/32\n\n");
    bool responderUp = false;
    for (int attempt = 0; attempt < 500 && !responderUp; ++attempt) {
        if (responder.waitFor(std::chrono::milliseconds(0))) {
            break;
        }
        responderUp = shell("ip -n " + net.peer + " link show dev " + responderTun);
        if (!responderUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    responderUp = responderUp &&
                  shell("ip -n " + net.peer + " addr add 10.67.0.1/24 dev " + responderTun) &&
                  shell("ip -n " + net.peer + " link set " + responderTun + " mtu 1420 up");
    if (!responderUp) {
        std::fprintf(stderr, "vamu-awg-responder did not start: %s\n", responder.output().c_str());
    }
    // A wireguard-go client of the responder, on 10.67.0.3.
    const bool goToResponderUp =
        responderUp && shell(c + go + wgToResponder) &&
        shell(c + "wg set " + wgToResponder + " private-key " + keyDir + "-client2 peer " +
              base64(responderKeys.publicKey) + " endpoint " + net.peerAddress + ":" +
              std::to_string(kResponderPort) + " allowed-ips 10.67.0.1/32") &&
        shell("ip -n " + net.client + " addr add 10.67.0.3/24 dev " + wgToResponder) &&
        shell("ip -n " + net.client + " link set " + wgToResponder + " mtu 1420 up");
    std::remove((keyDir + "-client2").c_str());
    if (!goToResponderUp) {
        std::fprintf(stderr, "the wireguard-go client of the responder did not come up\n");
    }
    const std::string ownSettings =
        "private_key=" + hex(ownKeys.privateKey) + "\\npublic_key=" + hex(responderKeys.publicKey) +
        "\\nendpoint=" + net.peerAddress + ":" + std::to_string(kResponderPort) +
        "\\nallowed_ip=0.0.0.0/0\\n\\n";
    ChildProcess ownHelper({"ip", "netns", "exec", net.client, VAMU_AWG_EXE},
                           R"({"Addresses":["10.67.0.2"],"MTU":1420,"Port":)" +
                               std::to_string(kOwnSocksPort) + R"(,"Password":")" + kPassword +
                               R"(","Settings":")" + ownSettings + R"("})");
    auto ownTo = [&] { return socksTo(net.client, "10.67.0.1", kBulkPort, kOwnSocksPort); };
    auto goToResponder = [&] { return connectedSocket(net.client, "10.67.0.1", kBulkPort); };
    // A second build of vamu-awg against the responder, to compare two builds in one run.
    std::optional<ChildProcess> baseHelper;
    if (argc > 3) {
        const std::string baseSettings =
            "private_key=" + hex(baseKeys.privateKey) +
            "\\npublic_key=" + hex(responderKeys.publicKey) + "\\nendpoint=" + net.peerAddress +
            ":" + std::to_string(kResponderPort) + "\\nallowed_ip=0.0.0.0/0\\n\\n";
        baseHelper.emplace(std::vector<std::string>{"ip", "netns", "exec", net.client, argv[3]},
                           R"({"Addresses":["10.67.0.4"],"MTU":1420,"Port":)" +
                               std::to_string(kBaseSocksPort) + R"(,"Password":")" + kPassword +
                               R"(","Settings":")" + baseSettings + R"("})");
    }
    auto baseTo = [&] { return socksTo(net.client, "10.67.0.1", kBulkPort, kBaseSocksPort); };

    // Warm all paths up (handshakes, slow start) before measuring.
    transfer(socksTo(net.client, "10.66.0.1", kBulkPort), 'D', 1 << 20);
    transfer(connectedSocket(net.client, "10.66.0.1", kBulkPort), 'D', 1 << 20);
    transfer(ownTo(), 'D', 1 << 20);
    transfer(goToResponder(), 'D', 1 << 20);
    if (baseHelper) {
        transfer(baseTo(), 'D', 1 << 20);
    }

    auto teardown = [&] {
        std::printf("cores %s busy %.0f%% over the run; load average %s at the end\n",
                    allowedCores().c_str(), 100 * CoreTimes().busySince(coresAtStart),
                    loadAverage().c_str());
        helper.kill();
        ::close(listener);
        removeInterfaces();
        net.destroy();
    };
    const TunnelPath awgPath{
        "vamu-awg", [&] { return socksTo(net.client, "10.66.0.1", kBulkPort); }, helper.pid()};
    const TunnelPath goPath{"wireguard-go",
                            [&] { return connectedSocket(net.client, "10.66.0.1", kBulkPort); },
                            wireguardGoFor(wgClient)};
    constexpr int kLoadRounds = 3;
    if (goPath.program < 0) {
        std::fprintf(stderr, "wireguard-go's process not found: its CPU figures are void\n");
    }
    if (argc > 2 && std::string(argv[2]) == "load") {
        printLoadFigures(awgPath, goPath, bytes, kLoadRounds);
        teardown();
        return 0;
    }
    if (argc > 2) {
        const std::string list = argv[2];
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find(',', at), list.size());
            const std::string name = list.substr(at, end - at);
            at = end + 1;
            const char last = name.empty() ? 'd' : name.back();
            const auto is = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
            const TunnelPath path =
                is("awg")    ? awgPath
                : is("gor")  ? TunnelPath{"", goToResponder, wireguardGoFor(wgToResponder)}
                : is("go")   ? goPath
                : is("base") ? TunnelPath{"", baseTo, baseHelper ? baseHelper->pid() : -1}
                             : TunnelPath{"", ownTo, ownHelper.pid()};
            if (last == 't') {
                std::printf("%-6s", name.c_str());
                const double mbit = transferTimeline(path.open(), bytes);
                std::printf("%-6s %8.1f Mbit/s\n", name.c_str(), mbit);
                std::fflush(stdout);
                continue;
            }
            if (last == 'e') {
                const RoundTrips trips = idleRoundTrips(path);
                std::printf("%-6s %8.1f us median %8.1f us p99\n", name.c_str(), trips.median,
                            trips.p99);
                std::fflush(stdout);
                continue;
            }
            const Carried carried = carry(path, last == 'u' ? 'U' : 'D', bytes);
            std::printf("%-6s %8.1f Mbit/s %7.3f CPU s/GiB\n", name.c_str(), carried.mbit,
                        carried.cpuPerGiB);
            std::fflush(stdout);
        }
        teardown();
        return 0;
    }

    // The machine's load moves single transfers by a fifth or more, so every path runs in each
    // of a few rounds, one after another, and the medians are compared; the range of the
    // ratios over the rounds shows how far one round can be trusted.
    constexpr int kRounds = 3;
    enum { awgDown, goDown, ownDown, gorDown, awgUp, goUp, ownUp, gorUp, kTransfers };
    std::vector<double> rate[kTransfers];
    for (int round = 0; round < kRounds; ++round) {
        rate[awgDown].push_back(transfer(socksTo(net.client, "10.66.0.1", kBulkPort), 'D', bytes));
        rate[goDown].push_back(
            transfer(connectedSocket(net.client, "10.66.0.1", kBulkPort), 'D', bytes));
        rate[ownDown].push_back(transfer(ownTo(), 'D', bytes));
        rate[gorDown].push_back(transfer(goToResponder(), 'D', bytes));
        rate[awgUp].push_back(transfer(socksTo(net.client, "10.66.0.1", kBulkPort), 'U', bytes));
        rate[goUp].push_back(
            transfer(connectedSocket(net.client, "10.66.0.1", kBulkPort), 'U', bytes));
        rate[ownUp].push_back(transfer(ownTo(), 'U', bytes));
        rate[gorUp].push_back(transfer(goToResponder(), 'U', bytes));
    }

    const double awgRtt = roundTrip(socksTo(net.client, "10.66.0.1", kBulkPort), 2000);
    const double goRtt = roundTrip(connectedSocket(net.client, "10.66.0.1", kBulkPort), 2000);
    std::printf("round trip of a 1-byte message: vamu-awg %.0f us, wireguard-go tun %.0f us\n",
                awgRtt, goRtt);
    std::printf("transfer size: %llu MiB per direction, one TCP stream; medians of %d rounds\n",
                static_cast<unsigned long long>(bytes >> 20), kRounds);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto compare = [&](const char* label, int ours, int reference, const char* against) {
        double low = 1e9, high = 0;
        for (int i = 0; i < kRounds; ++i) {
            low = std::min(low, rate[ours][i] / rate[reference][i]);
            high = std::max(high, rate[ours][i] / rate[reference][i]);
        }
        const double a = median(rate[ours]), b = median(rate[reference]);
        std::printf("%-29s %8.1f Mbit/s   %s: %8.1f Mbit/s   ratio %.2f (rounds %.2f-%.2f)\n",
                    label, a, against, b, a / b, low, high);
    };
    std::printf("against the wireguard-go peer: vamu-awg (SOCKS5) against a wireguard-go client\n");
    compare("download  vamu-awg (SOCKS5):", awgDown, goDown, "wireguard-go tun");
    compare("upload    vamu-awg (SOCKS5):", awgUp, goUp, "wireguard-go tun");
    std::printf(
        "against our responder as the peer: vamu-awg (SOCKS5) against a wireguard-go client\n");
    compare("download  vamu-awg (SOCKS5):", ownDown, gorDown, "wireguard-go tun");
    compare("upload    vamu-awg (SOCKS5):", ownUp, gorUp, "wireguard-go tun");
    std::printf(
        "own device on both ends: vamu-awg (SOCKS5) -> vamu-awg-responder (tun), "
        "against wireguard-go on both ends\n");
    compare("download  own device:", ownDown, goDown, "wireguard-go both ends");
    compare("upload    own device:", ownUp, goUp, "wireguard-go both ends");
    printLoadFigures(awgPath, goPath, bytes, kLoadRounds);

    auto rssKb = [&] {
        std::ifstream status("/proc/" + std::to_string(helper.pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return -1L;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = rssKb();
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(socksTo(net.client, "10.66.0.1", kBulkPort));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("memory of vamu-awg: %ld KiB resident before, %ld KiB with 100 idle connections\n",
                before, rssKb());
    for (int fd : idle) {
        ::close(fd);
    }

    // Many streams at once: all open together, then each carries a small download.
    constexpr int kConcurrent = 1000;
    std::vector<int> streams;
    for (int i = 0; i < kConcurrent; ++i) {
        const int fd = socksTo(net.client, "10.66.0.1", kBulkPort);
        if (fd >= 0) {
            streams.push_back(fd);
        }
    }
    int relayed = 0;
    const std::uint64_t small = 4096;
    for (int fd : streams) {
        sendRequest(fd, 'D', small);
    }
    for (int fd : streams) {
        std::vector<char> buffer(small);
        relayed += readAll(fd, buffer.data(), small);
        ::close(fd);
    }
    std::printf("concurrent CONNECTs: %d of %d relayed %llu bytes each\n", relayed, kConcurrent,
                static_cast<unsigned long long>(small));

    teardown();
    return 0;
}
