#pragma once
// Whether the app library runs inside a host it can work with.

#include "app/core/async/task.h"
#include "app/core/channel/method_channel.h"

namespace vamu {

// True only for a host that reports schema 1, architecture "x64" and no built-in VPN. A host
// without a handler, or one that answers with an error, gives false; any other failure (a reply
// that cannot be decoded) is passed on.
async::Task<bool> checkWindowsPreviewHost(channel::MethodChannel& host);

}  // namespace vamu
