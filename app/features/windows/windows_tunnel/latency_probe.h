#pragma once
// One latency measurement of a server's public endpoint from this computer, outside the
// tunnel: a TCP connect for TCP-carried servers, one ICMP echo through the system's ping tool
// for servers that carry traffic over UDP.

#include <QHostAddress>
#include <functional>
#include <optional>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/features/windows/windows_tunnel/server_record.h"

namespace vamu::tunnel {

struct ProbeLimits {
    async::Millis resolve{2000};
    async::Millis connect{1600};
};

// Whole milliseconds (at least 1) or none; never fails. `tunneling` is asked again after each
// wait, since a connect may start meanwhile.
async::Task<std::optional<int>> measureEndpoint(ServerRecord record,
                                                std::optional<QHostAddress> source,
                                                std::function<bool()> tunneling,
                                                ProbeLimits limits = {});

// Whether the record is probed by ping (WIREGUARD, or a UDP or QUIC transport).
bool pingProbed(const nlohmann::ordered_json& record);

}  // namespace vamu::tunnel
