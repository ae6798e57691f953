#include "app/features/windows/windows_tunnel/latency_rules.h"

#include <QString>
#include <QStringList>
#include <algorithm>

#include "app/features/windows/windows_tunnel/catalog_rules.h"

namespace vamu::tunnel {

namespace {
// The tunnel interface's own address: probes from it would go through the tunnel.
constexpr quint32 kTunnelAddress = (172u << 24) | (30u << 16) | (76u << 8) | 1u;

bool inRange(quint32 a, quint32 network, int prefix) {
    const quint32 mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
    return (a & mask) == (network & mask);
}
constexpr quint32 net(quint32 a, quint32 b, quint32 c, quint32 d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}
}  // namespace

std::optional<QHostAddress> probeSource(const std::optional<std::string>& uplink) {
    if (!uplink) {
        return std::nullopt;
    }
    const QStringList parts = QString::fromStdString(*uplink).split(QLatin1Char('/'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    QHostAddress a;
    if (!a.setAddress(parts[2]) || a.protocol() != QAbstractSocket::IPv4Protocol) {
        return std::nullopt;
    }
    const quint32 v = a.toIPv4Address();
    if (a.isLoopback() || a.isLinkLocal() || v == 0 || v == kTunnelAddress) {
        return std::nullopt;
    }
    return a;
}

bool measurable(const QHostAddress& address) {
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    const quint32 v = address.toIPv4Address();
    const quint32 first = v >> 24;
    if (address.isLoopback() || address.isLinkLocal() || first == 0 || first == 10 ||
        first >= 224) {
        return false;
    }
    return !inRange(v, net(172, 16, 0, 0), 12) && !inRange(v, net(192, 168, 0, 0), 16) &&
           !inRange(v, net(100, 64, 0, 0), 10);
}

int score(const nlohmann::ordered_json& record, const LatencyMap& latency) {
    const auto id = textOf(record, "id");
    if (!id) {
        return kUnmeasured;
    }
    auto it = latency.find(*id);
    return it == latency.end() ? kUnmeasured : it->second;
}

ServerList rankServers(const ServerList& records, const LatencyMap& latency) {
    struct Keyed {
        int score;
        QString name;
        ServerRecord record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (const ServerRecord& r : records) {
        if (r && compatible(*r)) {
            keyed.push_back({score(*r, latency),
                             QString::fromStdString(textOf(*r, "name").value_or("")), r});
        }
    }
    // QString compares UTF-16 code units, which puts upper-case letters before lower-case.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.score != b.score ? a.score < b.score : a.name < b.name;
    });
    ServerList out;
    out.reserve(keyed.size());
    for (Keyed& k : keyed) {
        out.push_back(std::move(k.record));
    }
    return out;
}

}  // namespace vamu::tunnel
