// rankServers over 10,000 records and serverPreview of a full 500-row preview; both must stay
// well under 10 ms. A catalogue answer of 60,000 servers (about 14 MB) read the way the client
// reads it: parsed (on a worker thread in the client), records taken, ranked and previewed;
// the whole read must stay within 1 s and 150 MB, and the part on the event loop short.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QByteArray>
#include <algorithm>
#include <random>

#include "app/core/json/json_reader.h"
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

// A record of about 230 bytes, as the service writes them.
Json fullRecord(int i, std::mt19937& random) {
    Json r = record(i, random);
    r["transport"] = random() % 4 == 0 ? "UDP" : "TCP";
    r["isOnline"] = random() % 20 != 0;
    r["candidate"] = false;
    r["routeHealth"]["checkedAt"] = "2026-12-19T12:00:00Z";
    r["load"] = static_cast<int>(random() % 100);
    r["tags"] = Json::array({"standard", "region-" + std::to_string(random() % 40)});
    return r;
}

const QByteArray& catalogueText() {
    static const QByteArray text = [] {
        std::mt19937 random(11);
        Json servers = Json::array();
        for (int i = 0; i < 60000; ++i) {
            servers.push_back(fullRecord(i, random));
        }
        return QByteArray::fromStdString(Json{{"success", true}, {"servers", servers}}.dump());
    }();
    return text;
}

LatencyMap latencies(const ServerList& list) {
    LatencyMap latency;
    for (std::size_t i = 0; i < list.size(); i += 2) {
        latency[*vamu::tunnel::textOf(*list[i], "id")] = 1 + static_cast<int>(i % 400);
    }
    return latency;
}

// Bytes the heap has handed out and not got back: unlike the resident size, this does not hide
// memory that an earlier case freed and this one reuses.
double heapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

// The whole read: parse, take the records, rank, preview. Memory is what the catalogue holds
// once it is read, and the most the read had in use at one time (both beyond the answer's
// text, which the transfer holds until the read is done).
void catalogue60000Read(benchmark::State& state) {
    const QByteArray& text = catalogueText();
    const ServerList probe = vamu::tunnel::catalogServers(vamu::json::readJson(text));
    const LatencyMap latency = latencies(probe);
    double held = 0;
    double peak = 0;
    for (auto _ : state) {
        const double before = heapMb();
        Json answer = vamu::json::readJson(text);
        peak = std::max(peak, heapMb() - before);
        ServerList servers =
            vamu::tunnel::rankServers(vamu::tunnel::catalogServers(std::move(answer)), latency);
        benchmark::DoNotOptimize(vamu::tunnel::serverPreview(servers));
        peak = std::max(peak, heapMb() - before);
        held = heapMb() - before;
        state.PauseTiming();
        servers.clear();
        state.ResumeTiming();
    }
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1048576.0;
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(catalogue60000Read)->Unit(benchmark::kMillisecond)->Iterations(5);

// What of the read stays on the event loop: everything after the parse.
void catalogue60000OnLoop(benchmark::State& state) {
    const QByteArray& text = catalogueText();
    const ServerList probe = vamu::tunnel::catalogServers(vamu::json::readJson(text));
    const LatencyMap latency = latencies(probe);
    for (auto _ : state) {
        state.PauseTiming();
        Json answer = vamu::json::readJson(text);
        state.ResumeTiming();
        ServerList servers =
            vamu::tunnel::rankServers(vamu::tunnel::catalogServers(std::move(answer)), latency);
        benchmark::DoNotOptimize(vamu::tunnel::serverPreview(servers));
        state.PauseTiming();
        servers.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(catalogue60000OnLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
