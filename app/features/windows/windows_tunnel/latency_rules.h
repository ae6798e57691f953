#pragma once
// The pure rules of latency measurement: which local address probes leave from, which
// addresses may be probed at all, and the ranking of servers by measured latency.

#include <QHostAddress>
#include <optional>
#include <string>

#include "app/features/windows/windows_tunnel/server_record.h"

namespace vamu::tunnel {

inline constexpr int kUnmeasured = 999999;

// False for addresses that must never be probed: loopback, link-local, 0/8, 10/8, 224/3 and
// above, 172.16/12, 192.168/16 and 100.64/10.
bool measurable(const QHostAddress& address);

int score(const nlohmann::ordered_json& record, const LatencyMap& latency);

// The compatible records, by score and then by "name" in code-unit order.
ServerList rankServers(const ServerList& records, const LatencyMap& latency);

}  // namespace vamu::tunnel
