// One TCP stream down and one up through SOCKS5 -> vamu-awg -> wireguard-go, side by side with
// the same transfers through a wireguard-go client's tun device to the same wireguard-go peer,
// and through SOCKS5 -> vamu-awg -> vamu-awg-responder (our own device on both ends).
// Needs root (network namespaces). Usage: awg_throughput [megabytes per transfer] [transfers]
// where transfers, for a closer look at some, is a comma-separated list of awg, go and own
// (the three paths), each followed by d or u (down or up): "awgu,ownu" runs only those.
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "windows-awg/crypto.h"
#include "windows-awg/tests/child_process.h"
#include "windows-awg/tests/namespace_network.h"
#include "windows-awg/tests/test_support.h"

using namespace awg;
using namespace awg::test;

namespace {

constexpr std::uint16_t kSocksPort = 31081, kOwnSocksPort = 31082;
constexpr std::uint16_t kResponderPort = 51821;
constexpr std::uint16_t kBulkPort = 5001;
const std::string kPassword = "benchmark-password-long-enough";

std::string base64(const Key& k) {
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(out, sizeof out, k.data(), k.size(), sodium_base64_VARIANT_ORIGINAL);
    return out;
}

bool writeAll(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// 'D' + 8-byte length: the server sends that many bytes. 'U' + length: it reads them, then
// answers one byte.
void serveBulk(int listener) {
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0)
            return;
        std::thread([c] {
            std::vector<char> buffer(1 << 16, 'x');
            char command = 0;
            std::uint64_t length = 0;
            if (readAll(c, &command, 1) && readAll(c, &length, 8) && command == 'E') {
                // Echo one byte at a time: the round trip of a small message.
                for (std::uint64_t i = 0; i < length && readAll(c, buffer.data(), 1); ++i) {
                    if (!writeAll(c, buffer.data(), 1))
                        break;
                }
            } else if (command == 'D' || command == 'U') {
                for (std::uint64_t done = 0; done < length;) {
                    const std::size_t n = std::min<std::uint64_t>(buffer.size(), length - done);
                    const bool ok = command == 'D' ? writeAll(c, buffer.data(), n)
                                                   : readAll(c, buffer.data(), n);
                    if (!ok)
                        break;
                    done += n;
                }
                if (command == 'U')
                    writeAll(c, "k", 1);
            }
            ::close(c);
        }).detach();
    }
}

int connectedSocket(const std::string& ns, const std::string& address, std::uint16_t port) {
    const int fd = socketIn(ns, AF_INET, SOCK_STREAM);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int socksTo(const std::string& ns, const std::string& address, std::uint16_t port,
            std::uint16_t socksPort = kSocksPort) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = connectedSocket(ns, "127.0.0.1", socksPort);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::vector<std::uint8_t> m = {
            5, 1, 2, 1, 4, 'v', 'a', 'm', 'u', static_cast<std::uint8_t>(kPassword.size())};
        m.insert(m.end(), kPassword.begin(), kPassword.end());
        in_addr a{};
        ::inet_pton(AF_INET, address.c_str(), &a);
        const auto* ab = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
        m.insert(m.end(), {5, 1, 0, 1, ab[0], ab[1], ab[2], ab[3],
                           static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)});
        std::uint8_t reply[4 + 10];
        if (writeAll(fd, m.data(), m.size()) && readAll(fd, reply, sizeof reply) && reply[5] == 0) {
            return fd;
        }
        ::close(fd);
        return -1;
    }
    return -1;
}

// Mean round trip of one-byte messages on an open stream, in microseconds.
double roundTrip(int fd, std::uint64_t count) {
    const char command = 'E';
    if (fd < 0 || !writeAll(fd, &command, 1) || !writeAll(fd, &count, 8))
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto start = std::chrono::steady_clock::now();
    char b = 'r';
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!writeAll(fd, &b, 1) || !readAll(fd, &b, 1))
            return -1;
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return us / count;
}

// Megabits per second of one transfer on an open stream, or a negative value on failure.
double transfer(int fd, char command, std::uint64_t bytes) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(1 << 16, 'y');
    bool ok = writeAll(fd, &command, 1) && writeAll(fd, &bytes, 8);
    for (std::uint64_t done = 0; ok && done < bytes;) {
        const std::size_t n = std::min<std::uint64_t>(buffer.size(), bytes - done);
        ok = command == 'D' ? readAll(fd, buffer.data(), n) : writeAll(fd, buffer.data(), n);
        done += n;
    }
    char ack;
    if (ok && command == 'U')
        ok = readAll(fd, &ack, 1);
    ::close(fd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? bytes * 8 / seconds / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t bytes = (argc > 1 ? std::stoull(argv[1]) : 256) << 20;
    initCrypto();
    NamespacePair net;
    if (const std::string why = net.create(); !why.empty()) {
        std::fprintf(stderr, "cannot run: %s\n", why.c_str());
        return 1;
    }
    const auto server = generateKeyPair(), helperKeys = generateKeyPair(),
               goClient = generateKeyPair();
    const std::string keyDir = "/tmp/vawg-bench-" + std::to_string(::getpid());
    std::ofstream(keyDir + "-server") << base64(server.privateKey) << "\n";
    std::ofstream(keyDir + "-client") << base64(goClient.privateKey) << "\n";
    const std::string p = "ip netns exec " + net.peer + " ",
                      c = "ip netns exec " + net.client + " ";
    const std::string go = "env WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 wireguard-go ";
    // wireguard-go names its control socket after the interface in a folder all namespaces share.
    const std::string id = std::to_string(::getpid() % 1000000);
    const std::string wgPeer = "vbp" + id, wgClient = "vbc" + id;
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
    int listener = -1;
    if (ok) {
        listener = socketIn(net.peer, AF_INET, SOCK_STREAM);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(kBulkPort);
        ::inet_pton(AF_INET, "10.66.0.1", &sa.sin_addr);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::listen(listener, 16) != 0) {
            listener = -1;
        }
    }
    if (listener < 0) {
        std::fprintf(stderr, "cannot run: wireguard-go set-up failed\n");
        shell("ip -n " + net.peer + " link del " + wgPeer);
        shell("ip -n " + net.client + " link del " + wgClient);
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
    const auto responderKeys = generateKeyPair(), ownKeys = generateKeyPair();
    const std::string responderTun = "vbr" + id;
    ChildProcess responder({"ip", "netns", "exec", net.peer, VAMU_AWG_RESPONDER_EXE, responderTun},
                           "private_key=" + hex(responderKeys.privateKey) +
                               "\nlisten_port=" + std::to_string(kResponderPort) + "\npublic_key=" +
                               hex(ownKeys.publicKey) + "\nallowed_ip=10.67.0.2/32\n\n");
    bool responderUp = false;
    for (int attempt = 0; attempt < 500 && !responderUp; ++attempt) {
        if (responder.waitFor(std::chrono::milliseconds(0)))
            break;
        responderUp = shell("ip -n " + net.peer + " link show dev " + responderTun);
        if (!responderUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    responderUp = responderUp &&
                  shell("ip -n " + net.peer + " addr add 10.67.0.1/24 dev " + responderTun) &&
                  shell("ip -n " + net.peer + " link set " + responderTun + " mtu 1420 up");
    if (!responderUp)
        std::fprintf(stderr, "vamu-awg-responder did not start: %s\n", responder.output().c_str());
    const std::string ownSettings =
        "private_key=" + hex(ownKeys.privateKey) + "\\npublic_key=" + hex(responderKeys.publicKey) +
        "\\nendpoint=" + net.peerAddress + ":" + std::to_string(kResponderPort) +
        "\\nallowed_ip=0.0.0.0/0\\n\\n";
    ChildProcess ownHelper({"ip", "netns", "exec", net.client, VAMU_AWG_EXE},
                           R"({"Addresses":["10.67.0.2"],"MTU":1420,"Port":)" +
                               std::to_string(kOwnSocksPort) + R"(,"Password":")" + kPassword +
                               R"(","Settings":")" + ownSettings + R"("})");
    auto ownTo = [&] { return socksTo(net.client, "10.66.0.1", kBulkPort, kOwnSocksPort); };

    // Warm all paths up (handshakes, slow start) before measuring.
    transfer(socksTo(net.client, "10.66.0.1", kBulkPort), 'D', 1 << 20);
    transfer(connectedSocket(net.client, "10.66.0.1", kBulkPort), 'D', 1 << 20);
    transfer(ownTo(), 'D', 1 << 20);

    auto teardown = [&] {
        helper.kill();
        ::close(listener);
        shell("ip -n " + net.peer + " link del " + wgPeer);
        shell("ip -n " + net.client + " link del " + wgClient);
        net.destroy();
    };
    if (argc > 2) {
        const std::string list = argv[2];
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find(',', at), list.size());
            const std::string name = list.substr(at, end - at);
            at = end + 1;
            const char direction = name.empty() || name.back() != 'u' ? 'D' : 'U';
            const int fd = name.rfind("awg", 0) == 0 ? socksTo(net.client, "10.66.0.1", kBulkPort)
                           : name.rfind("go", 0) == 0
                               ? connectedSocket(net.client, "10.66.0.1", kBulkPort)
                               : ownTo();
            std::printf("%-6s %8.1f Mbit/s\n", name.c_str(), transfer(fd, direction, bytes));
            std::fflush(stdout);
        }
        teardown();
        return 0;
    }

    // The machine's load moves single transfers by a fifth or more, so every path runs in each
    // of a few rounds, one after another, and the medians are compared; the range of the
    // ratios over the rounds shows how far one round can be trusted.
    constexpr int kRounds = 3;
    enum { awgDown, goDown, ownDown, awgUp, goUp, ownUp, kTransfers };
    std::vector<double> rate[kTransfers];
    for (int round = 0; round < kRounds; ++round) {
        rate[awgDown].push_back(transfer(socksTo(net.client, "10.66.0.1", kBulkPort), 'D', bytes));
        rate[goDown].push_back(
            transfer(connectedSocket(net.client, "10.66.0.1", kBulkPort), 'D', bytes));
        rate[ownDown].push_back(transfer(ownTo(), 'D', bytes));
        rate[awgUp].push_back(transfer(socksTo(net.client, "10.66.0.1", kBulkPort), 'U', bytes));
        rate[goUp].push_back(
            transfer(connectedSocket(net.client, "10.66.0.1", kBulkPort), 'U', bytes));
        rate[ownUp].push_back(transfer(ownTo(), 'U', bytes));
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
    auto compare = [&](const char* label, int ours, int reference) {
        double low = 1e9, high = 0;
        for (int i = 0; i < kRounds; ++i) {
            low = std::min(low, rate[ours][i] / rate[reference][i]);
            high = std::max(high, rate[ours][i] / rate[reference][i]);
        }
        const double a = median(rate[ours]), b = median(rate[reference]);
        std::printf(
            "%-29s %8.1f Mbit/s   wireguard-go tun: %8.1f Mbit/s   ratio %.2f (rounds %.2f-%.2f)\n",
            label, a, b, a / b, low, high);
    };
    compare("download  vamu-awg (SOCKS5):", awgDown, goDown);
    compare("upload    vamu-awg (SOCKS5):", awgUp, goUp);
    std::printf(
        "own device on both ends: vamu-awg (SOCKS5) -> vamu-awg-responder (tun), "
        "against wireguard-go on both ends\n");
    compare("download  own device:", ownDown, goDown);
    compare("upload    own device:", ownUp, goUp);

    auto rssKb = [&] {
        std::ifstream status("/proc/" + std::to_string(helper.pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        }
        return -1L;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = rssKb();
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i)
        idle.push_back(socksTo(net.client, "10.66.0.1", kBulkPort));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("memory of vamu-awg: %ld KiB resident before, %ld KiB with 100 idle connections\n",
                before, rssKb());
    for (int fd : idle)
        ::close(fd);

    // Many streams at once: all open together, then each carries a small download.
    constexpr int kConcurrent = 1000;
    std::vector<int> streams;
    for (int i = 0; i < kConcurrent; ++i) {
        const int fd = socksTo(net.client, "10.66.0.1", kBulkPort);
        if (fd >= 0)
            streams.push_back(fd);
    }
    int relayed = 0;
    const std::uint64_t small = 4096;
    for (int fd : streams) {
        const char command = 'D';
        if (!writeAll(fd, &command, 1) || !writeAll(fd, &small, 8))
            continue;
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
