// rankServers over 10,000 records and serverPreview of a full 500-row preview; both must stay
// well under 10 ms.

#include <benchmark/benchmark.h>

#include <random>

#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/latency_rules.h"

namespace {

using vamu::tunnel::LatencyMap;
using vamu::tunnel::ServerList;
using Json = nlohmann::ordered_json;

Json record(int i, std::mt19937& random) {
    static const char* protocols[] = {"VLESS", "VMESS", "SHADOWSOCKS", "WIREGUARD", "TROJAN"};
    return Json{{"id", "server-" + std::to_string(i)},
                {"name", "Server " + std::to_string(random() % 5000)},
                {"country", "MM"},
                {"protocol", protocols[random() % 5]},
                {"hostname", "198.18.0.1"},
                {"port", 443},
                {"routeHealth", {{"state", random() % 10 == 0 ? "DEGRADED" : "HEALTHY"}}}};
}

void rankServers10000(benchmark::State& state) {
    std::mt19937 random(7);
    ServerList list;
    LatencyMap latency;
    for (int i = 0; i < 10000; ++i) {
        list.push_back(std::make_shared<const Json>(record(i, random)));
        if (i % 3 != 0) {
            latency["server-" + std::to_string(i)] = 1 + static_cast<int>(random() % 400);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(vamu::tunnel::rankServers(list, latency));
    }
}
BENCHMARK(rankServers10000)->Unit(benchmark::kMillisecond);

void serverPreview500(benchmark::State& state) {
    std::mt19937 random(7);
    Json list = Json::array();
    for (int i = 0; i < 10000; ++i) {
        list.push_back(record(i, random));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(vamu::tunnel::serverPreview(list));
    }
}
BENCHMARK(serverPreview500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
