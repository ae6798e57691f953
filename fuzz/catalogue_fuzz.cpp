// libFuzzer target: a catalogue answer through the reader, the records, the compatibility
// filter, the ranking (with latencies taken from the input) and the preview that is cached.
// fuzz-source: app/core/json/json_reader.cpp
// fuzz-source: app/features/windows/windows_tunnel/catalog_rules.cpp
// fuzz-source: app/features/windows/windows_tunnel/latency_rules.cpp
// fuzz-libs: Qt6Core Qt6Network
// fuzz-seeds: fuzz/seeds/catalogue

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/latency_rules.h"

using namespace vamu::tunnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ServerList servers;
    try {
        servers = catalogServers(vamu::json::readJson(text));
    } catch (const vamu::FormatError&) {
        return 0;
    }
    LatencyMap latency;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (const auto id = textOf(*servers[i], "id")) {
            latency[*id] = static_cast<int>(i % 3 == 0 ? -1 : i * 37 % 70000);
        }
    }
    const ServerList ranked = rankServers(servers, latency);
    for (const ServerRecord& r : ranked) {
        if (!compatible(*r)) {
            std::abort();  // the ranking keeps only usable servers
        }
    }
    const nlohmann::ordered_json preview = serverPreview(ranked);
    // The cache is read back through the same filter and must survive it unchanged.
    if (serverPreview(vamu::json::readJson(QByteArray::fromStdString(preview.dump()))) != preview) {
        std::abort();
    }
    return 0;
}
