#include "host/channel/network_methods.h"

#include "host/facilities/uplink.h"

namespace vamu::host {

using channel::ErrorReply;
using channel::Reply;
using channel::Success;
using channel::Value;

std::optional<IPv4Bytes> referenceDestination() {
    return parseDottedIPv4(VAMU_REFERENCE_DESTINATION);
}

NetworkFacilities platformNetworkFacilities() {
    const std::optional<IPv4Bytes> reference = referenceDestination();
    return NetworkFacilities{
        .guard = std::shared_ptr<KillSwitchGuard>(makeKillSwitchGuard()),
        .defaultUplink = [reference]() -> std::optional<std::string> {
            if (!reference) {
                return std::string();
            }
            return defaultUplink(*reference);
        },
        .uplinkForIPv4 = [](const std::string& address) { return uplinkForIPv4(address); },
    };
}

void addNetworkMethods(HostChannel& ch, NetworkFacilities facilities) {
    auto f = std::make_shared<NetworkFacilities>(std::move(facilities));

    ch.add("startGuard", [f](const Value&) -> Reply { return Success{f->guard->raise()}; });
    ch.add("releaseGuard", [f](const Value&) -> Reply { return Success{f->guard->release()}; });

    ch.add("defaultUplink", [f](const Value&) -> Reply {
        if (auto descriptor = f->defaultUplink()) {
            return Success{Value(*descriptor)};
        }
        return ErrorReply{"route_table", "Route table unavailable"};
    });

    ch.add("uplinkForIPv4", [f](const Value& argument) -> Reply {
        const std::string* address = argument.asText();
        if (!address) {
            return badArgument("uplinkForIPv4", "a text");
        }
        if (auto alias = f->uplinkForIPv4(*address)) {
            return Success{Value(*alias)};
        }
        return ErrorReply{"no_uplink", "No network route to the selected server"};
    });
}

}  // namespace vamu::host
