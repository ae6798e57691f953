#pragma once
// One HTTPS probe through the system's curl: the machine's normal routing (so, while the tunnel
// is up, through it), no proxy, a 4 s transfer limit inside a 6 s overall limit.

#include <QString>
#include <QStringList>
#include <string>

#include "app/core/async/task.h"
#include "app/features/windows/windows_tunnel/link_health.h"

namespace vamu {

// The arguments, exactly in this order; "NUL" is the platform's null device.
QStringList probeArguments(const std::string& url, bool ipv4Only);

// True only when curl ends with 0 and prints exactly the expected status; never fails.
async::Task<bool> windowsProbe(std::string url, int expectedStatus, bool ipv4Only);

// The probe endpoints this build was made for.
ProbeUrls deployedProbeUrls();

}  // namespace vamu
