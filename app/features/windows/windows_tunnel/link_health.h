#pragma once
// Whether the internet is reachable through the tunnel, and the bookkeeping that turns link
// checks and uplink changes into decisions.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/features/windows/windows_tunnel/uplink_descriptor.h"

namespace vamu {

enum class LinkHealth { online, offline, needsIPv4 };
enum class LinkAction { keep, confirm, failover, rebind, stale };

std::string_view linkActionName(LinkAction action);

// Link-check bookkeeping of one connected tunnel.
struct TunnelContinuity {
    int generation = 0;
    int failures = 0;
    bool uplinkChanged = false;
    bool confirming = false;

    // Turns the health seen by a check started at `checkedGeneration` into a decision.
    LinkAction observe(int checkedGeneration, LinkHealth health);
    // A confirmed uplink change: older results become stale and the next tick checks at once.
    void changed();
};

// Debounces the uplink descriptor: a new one counts only when two checks in a row report it.
struct UplinkWatch {
    std::optional<tunnel::UplinkDescriptor> current;
    std::optional<tunnel::UplinkDescriptor> candidate;

    // True when a change is confirmed. None (the host could not tell) restarts confirmation.
    bool observe(const std::optional<tunnel::UplinkDescriptor>& descriptor);
};

// One HTTPS probe: URL, expected status, IPv4 forced. True only on success; never fails.
using Probe = std::function<async::Task<bool>(std::string url, int status, bool ipv4Only)>;

struct ProbeUrls {
    std::string probe204;
    std::string page;
    std::string trace;
};

// The two quick probes at once (either success is enough), then the trace probe, then, unless
// IPv4 is already forced, the quick probes again over IPv4. The probe and the endpoints are held
// by value: a check that loses a race (the engine exiting first) runs on after its caller.
async::Task<LinkHealth> checkLink(Probe probe, ProbeUrls urls, bool ipv4Only);

// Up to three reads of the engine's totals while `active()` holds (it is asked before each).
// I/O, time-out and format failures get another try after 1 s, then after 2 s; a refusal and
// any other failure pass on at once, and so does the third failure.
async::Task<void> retryMonitor(std::function<async::Task<void>()> read,
                               std::function<bool()> active, async::Clock& clock = async::clock());

}  // namespace vamu
