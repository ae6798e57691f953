/*
 * Puts the kill switch guard and the uplink queries behind channel methods. Registration moves the
 * facilities into one shared object, which the handlers keep alive. Guard calls reply with a plain
 * bool and print a failure to standard error, while an uplink query that yields nothing becomes an
 * error reply carrying the cause that the same query filled in.
 */
#include "host/channel/network_methods.h"

#include <cstdio>

#include "host/facilities/uplink.h"

namespace vamu::host {

using channel::ErrorReply;
using channel::Reply;
using channel::Success;
using channel::Value;

namespace {

// An empty step means no cause was given, and the message stays bare. Otherwise the cause follows
// in brackets, as in "Route table unavailable (RTM_GETROUTE dump recv: errno 13)".
std::string withCause(const char* message, const FacilityFailure& why) {
    return why.step.empty() ? std::string(message) : message + (" (" + why.text() + ")");
}

// Returns done unchanged so that it can wrap the guard call inside the reply. The call has already
// run as an argument, so failure() is asked after it.
bool reported(const char* what, const KillSwitchGuard& guard, bool done) {
    if (!done) {
        const std::optional<FacilityFailure> why = guard.failure();
        std::fprintf(stderr, "kill switch: %s failed: %s\n", what,
                     why ? why->text().c_str() : "no cause given");
    }
    return done;
}

}  // namespace

std::optional<IPv4Bytes> referenceDestination() {
    return parseDottedIPv4(VAMU_REFERENCE_DESTINATION);
}

NetworkFacilities platformNetworkFacilities() {
    const std::optional<IPv4Bytes> reference = referenceDestination();
    return NetworkFacilities{
        .guard = std::shared_ptr<KillSwitchGuard>(makeKillSwitchGuard()),
        .defaultUplink = [reference](FacilityFailure* why) -> std::optional<std::string> {
            // Without a valid reference address the query succeeds with an empty text, so the app
            // gets no route table error.
            if (!reference) {
                return std::string();
            }
            return defaultUplink(*reference, why);
        },
        .uplinkForIPv4 = [](const std::string& address,
                            FacilityFailure* why) { return uplinkForIPv4(address, why); },
    };
}

void addNetworkMethods(HostChannel& ch, NetworkFacilities facilities) {
    auto f = std::make_shared<NetworkFacilities>(std::move(facilities));

    ch.add("startGuard", [f](const Value&) -> Reply {
        return Success{reported("raise", *f->guard, f->guard->raise())};
    });
    ch.add("releaseGuard", [f](const Value&) -> Reply {
        return Success{reported("release", *f->guard, f->guard->release())};
    });

    ch.add("defaultUplink", [f](const Value&) -> Reply {
        FacilityFailure why;
        if (auto descriptor = f->defaultUplink(&why)) {
            return Success{Value(*descriptor)};
        }
        return ErrorReply{"route_table", withCause("Route table unavailable", why)};
    });

    ch.add("uplinkForIPv4", [f](const Value& argument) -> Reply {
        const std::string* address = argument.asText();
        if (!address) {
            return badArgument("uplinkForIPv4", "a text");
        }
        FacilityFailure why;
        if (auto alias = f->uplinkForIPv4(*address, &why)) {
            return Success{Value(*alias)};
        }
        return ErrorReply{"no_uplink", withCause("No network route to the selected server", why)};
    });
}

}  // namespace vamu::host
