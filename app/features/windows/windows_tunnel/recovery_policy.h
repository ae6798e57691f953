#pragma once
// How failures turn into retries: the back-off, when to move to another server, and which
// reason a failure shows.

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async/clock.h"

namespace vamu {

// Rotating failures since the last rotation or success, and whether the next engine
// configurations are made IPv4-only.
struct RecoveryPolicy {
    int failures = 0;
    bool ipv4Only = false;

    void reset() {
        failures = 0;
        ipv4Only = false;
    }
    // Only every second rotating failure moves to another server; a rotation also clears
    // the IPv4-only choice.
    bool rotateAfterFailure();
};

// The back-off table 1, 2, 4, 6, 10 s, indexed by the attempt number clamped to 0..4.
int retrySeconds(int attempt);
// 300 ms for the first two rotating retries, else the back-off table.
async::Millis recoveryDelay(int attempt, bool rotate);

// The server after the current one among the eligible ids; an id not among them counts as
// position -1, so the first is taken. Nothing when there are fewer than two.
std::optional<std::string> nextServer(const std::vector<std::string>& eligible,
                                      const std::optional<std::string>& current);

// What a failed attempt shows and whether it may move to another server.
struct FailureOutcome {
    std::string reason;
    bool rotate = false;
};
// `osCode` is the socket error code a network failure carried; `sessionGiven` whether the
// service had already handed out a profile.
FailureOutcome classifyStartFailure(std::optional<int> osCode, bool sessionGiven);

// The platform's socket error codes the failure handling recognises.
struct SocketErrors {
    int hostNotFound, networkDown, networkUnreachable, notConnected, hostUnreachable;
};
const SocketErrors& socketErrors();

// The status text while a retry is pending: the reason and the countdown, or "Reconnecting…"
// for delays under a second.
std::string retryStatus(const std::string& reason, async::Millis delay);

}  // namespace vamu
