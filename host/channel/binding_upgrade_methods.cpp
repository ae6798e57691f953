/*
 * Answers requests for the device binding id and for starting an installer by passing them to
 * callables that both handlers share through one shared pointer, which keeps them alive after
 * registration returns.
 */
#include "host/channel/binding_upgrade_methods.h"

#include <memory>

namespace vamu::host {

using channel::Reply;
using channel::Success;
using channel::Value;

void addBindingUpgradeMethods(HostChannel& ch, BindingUpgradeFacilities facilities) {
    auto f = std::make_shared<BindingUpgradeFacilities>(std::move(facilities));

    ch.add("binding", [f](const Value&) -> Reply {
        if (auto id = f->deviceBindingId()) {
            return Success{Value(std::move(*id))};
        }
        return channel::ErrorReply{"storage", "Windows credential storage unavailable"};
    });

    ch.add("upgrade", [f](const Value& argument) -> Reply {
        const std::string* version = argument.asText();
        if (!version) {
            return badArgument("upgrade", "a text");
        }
        // A start that fails is still a success reply, carrying false.
        return Success{f->launchInstaller(*version)};
    });
}

}  // namespace vamu::host
