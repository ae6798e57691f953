// The controller's latency passes: the uplink question to the host, four probe workers on one
// queue, and the re-ranking when no connection is wanted.

#include <deque>
#include <utility>

#include "app/core/async/completer.h"
#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/latency_rules.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

namespace {
constexpr int kWorkers = 4;

struct Pass {
    int number;
    std::optional<QHostAddress> source;
    std::deque<ServerRecord> queue;
    int running = kWorkers;
    async::Completer<void> done;
};
}  // namespace

async::Task<std::optional<UplinkDescriptor>> Tunnel::readRoute() {
    if (!host_) {
        co_return std::nullopt;
    }
    channel::Value answer;
    try {
        answer = co_await callHost("defaultUplink");
    } catch (const channel::ChannelError&) {
        co_return std::nullopt;
    } catch (const channel::NotImplementedError&) {
        co_return std::nullopt;
    }
    if (const std::string* text = answer.asText()) {
        co_return UplinkDescriptor(*text);
    }
    co_return std::nullopt;
}

async::Task<void> Tunnel::measure() {
    if (servers.empty()) {
        co_return;
    }
    auto pass = std::make_shared<Pass>();
    pass->number = ++measurePass;
    for (const ServerRecord& r : servers) {
        if (serverId && textOf(*r, "id") == serverId) {
            pass->queue.push_back(r);
        }
    }
    for (const ServerRecord& r : servers) {
        if (!serverId || textOf(*r, "id") != serverId) {
            pass->queue.push_back(r);
        }
    }
    redraw([this] { measuring = true; });
    const std::shared_ptr<bool> alive = alive_;
    try {
        const std::optional<UplinkDescriptor> uplink = co_await readRoute();
        pass->source = uplink ? uplink->probeSource() : std::nullopt;
    } catch (const std::exception&) {
        // A host that cannot tell the uplink: probes go without a source address.
    }
    if (!*alive) {
        co_return;
    }
    for (int i = 0; i < kWorkers; ++i) {
        async::spawn(measureWorker(pass));
    }
    co_await pass->done.wait();
    if (*alive && mounted && measurePass == pass->number) {
        redraw([this] {
            measuring = false;
            // While a connection is wanted the order stays; the new latencies only show.
            if (!wantConnected) {
                servers = rankServers(servers, latencyMs.map());
            }
        });
    }
}

async::Task<void> Tunnel::measureWorker(std::shared_ptr<void> state) {
    auto pass = std::static_pointer_cast<Pass>(state);
    // A probe may end after the controller is gone; then nothing of it is touched.
    const std::shared_ptr<bool> alive = alive_;
    auto current = [&] { return *alive && mounted && measurePass == pass->number && !quitting; };
    while (!pass->queue.empty() && current()) {
        ServerRecord record = pass->queue.front();
        pass->queue.pop_front();
        if (!pass->source && tunneling()) {
            break;
        }
        const std::optional<int> ms =
            co_await probe_(record, pass->source, [this] { return tunneling(); });
        if (!current()) {
            break;
        }
        if (!ms) {
            continue;
        }
        // A record of an older catalogue does not count, even with the same id.
        if (std::find(servers.begin(), servers.end(), record) != servers.end()) {
            if (const auto id = textOf(*record, "id")) {
                latencyMs.set(*id, std::max(1, *ms));
                redraw();
            }
        }
    }
    if (--pass->running == 0) {
        pass->done.complete();
    }
}

}  // namespace vamu::tunnel
