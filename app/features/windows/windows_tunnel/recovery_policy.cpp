/*
 * Turns a failed connection attempt into the next step: how long to wait, whether to change server
 * and what to show. classifyStartFailure gives the reason and whether rotation is allowed,
 * rotateAfterFailure counts failures towards a rotation, and nextServer finds the successor.
 * recoveryDelay and retryStatus supply the pause and its text. The caller carries the attempt
 * number and the policy from one failure to the next.
 */
#include "app/features/windows/windows_tunnel/recovery_policy.h"

#include <algorithm>
#include <array>

#include "app/core/platform/platform.h"
#include "app/features/windows/windows_tunnel/service/transfer_setup.h"

namespace vamu {

bool RecoveryPolicy::rotateAfterFailure() {
    failures += 1;
    if (failures >= 2) {
        reset();
        return true;
    }
    return false;
}

int retrySeconds(int attempt) {
    static constexpr std::array<int, 5> kTable{1, 2, 4, 6, 10};
    // Attempts count from zero: 0 waits 1 s, 3 waits 6 s, and 4 or more stays at 10 s.
    return kTable[static_cast<std::size_t>(std::clamp(attempt, 0, 4))];
}

async::Millis recoveryDelay(int attempt, bool rotate) {
    // When rotating, attempts 0 and 1 wait 300 ms, and attempt 2 joins the table at 4 s.
    if (rotate && attempt < 2) {
        return async::Millis(300);
    }
    return async::Millis(retrySeconds(attempt) * 1000);
}

std::optional<std::string> nextServer(const std::vector<std::string>& eligible,
                                      const std::optional<std::string>& current) {
    if (eligible.size() < 2) {
        return std::nullopt;
    }
    // Starting at -1 makes the step below land on index 0. Among three ids, position 2 gives 3 % 3
    // = 0, so the last wraps round to the first.
    long position = -1;
    if (current) {
        auto it = std::find(eligible.begin(), eligible.end(), *current);
        if (it != eligible.end()) {
            position = it - eligible.begin();
        }
    }
    return eligible[static_cast<std::size_t>(position + 1) % eligible.size()];
}

const SocketErrors& socketErrors() {
    // An unknown host name carries the request layer's code on every platform.
    static const SocketErrors codes = [] {
        const platform::SocketErrorCodes os = platform::socketErrorCodes();
        return SocketErrors{tunnel::kHostNotFoundCode, os.networkDown, os.networkUnreachable,
                            os.notConnected, os.hostUnreachable};
    }();
    return codes;
}

FailureOutcome classifyStartFailure(std::optional<int> osCode, bool sessionGiven) {
    const SocketErrors& e = socketErrors();
    const bool networkDown = osCode && (*osCode == e.networkDown ||
                                        *osCode == e.networkUnreachable ||
                                        *osCode == e.notConnected || *osCode == e.hostUnreachable);
    // These codes speak of the local network, where another server would fare no better, so
    // rotation is refused even when a session was given.
    if (networkDown) {
        return {"Waiting for network", false};
    }
    const bool dns = osCode && *osCode == e.hostNotFound;
    return {dns ? "DNS unavailable" : "Connection failed", sessionGiven};
}

std::string retryStatus(const std::string& reason, async::Millis delay) {
    // A 300 ms delay would show as "0s", because the division below drops the fraction.
    if (delay < async::Millis(1000)) {
        return "Reconnecting…";
    }
    return reason + " · Retrying in " + std::to_string(delay.count() / 1000) + "s";
}

}  // namespace vamu
