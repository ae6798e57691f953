/*
 * Asks the host to describe itself and accepts it only if each of three entries has the expected
 * value.
 */
#include "app/features/windows/windows_preview/host_check.h"

namespace vamu {

async::Task<bool> checkWindowsPreviewHost(channel::MethodChannel& host) {
    channel::Value info;
    try {
        info = co_await host.invoke("getHostInfo");
    } catch (const channel::NotImplementedError&) {
        co_return false;
    } catch (const channel::ChannelError&) {
        co_return false;
    }
    const channel::Map* map = info.asMap();
    if (!map) {
        co_return false;
    }
    // Gives null for a missing key, so an entry left out is refused and not read.
    auto entry = [map](const char* key) -> const channel::Value* {
        auto it = map->find(key);
        return it == map->end() ? nullptr : &it->second;
    };
    const channel::Value* schema = entry("schemaVersion");
    const channel::Value* architecture = entry("architecture");
    const channel::Value* vpn = entry("vpnAvailable");
    // Presence is tested before each value; a host that does not mention its VPN is refused just
    // like one that has it.
    co_return schema && schema->asInt() == 1 && architecture && architecture->asText() &&
        *architecture->asText() == "x64" && vpn && vpn->asBool() == false;
}

}  // namespace vamu
