#pragma once
// IPv4-only name resolution with a time limit, on the event loop.

#include <QHostAddress>
#include <QString>
#include <vector>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"

namespace vamu::net {

// The code a name that is not found carries on every platform: Windows' WSAHOST_NOT_FOUND,
// which the connect sequence turns into "DNS unavailable".
inline constexpr int kHostNotFoundCode = 11001;

// The IPv4 addresses of `host` (a name or a dotted address), in the resolver's order. Fails
// with IoError when the name does not resolve to any (with kHostNotFoundCode when the resolver
// found no such name, or no IPv4 address for it), TimeoutError after `limit`.
async::Task<std::vector<QHostAddress>> resolveIPv4(QString host, async::Millis limit);

}  // namespace vamu::net
