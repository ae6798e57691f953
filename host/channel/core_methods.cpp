#include "host/channel/core_methods.h"

#include <memory>

#include "app/core/async/loop.h"

namespace vamu::host {

using channel::Map;
using channel::Reply;
using channel::Success;
using channel::Value;

void addCoreMethods(HostChannel& ch, CoreFacilities facilities) {
    auto f = std::make_shared<CoreFacilities>(std::move(facilities));
    HostState& state = ch.state();

    ch.add("getHostInfo", [](const Value&) -> Reply {
        Map info;
        info["schemaVersion"] = Value(std::int32_t{1});
        info["architecture"] = Value("x64");
        info["vpnAvailable"] = Value(false);
        return Success{Value(std::move(info))};
    });

    ch.add("canStartTunnel", [f, &state](const Value&) -> Reply {
        // Computed once: the job (or its Linux counterpart) must exist before the first engine
        // starts, and a failed attempt is not retried.
        if (!state.tunnelAllowed) {
            state.tunnelAllowed = f->isElevated() && f->containChildren();
        }
        return Success{*state.tunnelAllowed};
    });

    ch.add("state", [f, &state](const Value& argument) -> Reply {
        const std::string* text = argument.asText();
        if (!text) {
            return badArgument("state", "a text");
        }
        const bool online = *text == "online";
        const bool changed = online != state.tunnelOnline;
        state.tunnelOnline = online;
        state.tunnelActive = *text != "off";
        if (f->trayStateChanged) {
            f->trayStateChanged(changed);
        }
        return Success{Value()};
    });

    ch.add("startup", [f](const Value& argument) -> Reply {
        const auto enabled = argument.asBool();
        if (!enabled) {
            return badArgument("startup", "a bool");
        }
        return Success{f->setStartAtLogon(*enabled)};
    });

    ch.add("pickImage", [f](const Value&) -> Reply {
        if (auto path = f->pickImage()) {
            return Success{Value(*path)};
        }
        return Success{Value()};
    });

    ch.add("hide", [f, &state](const Value&) -> Reply {
        // Without a tray icon there would be no way back to a hidden window.
        if (state.iconShown) {
            f->hideWindow();
        }
        state.hiddenByApp = state.iconShown;
        return Success{Value()};
    });

    ch.add("exit", [f, &ch](const Value&) -> Reply {
        // The reply goes out first: the messenger posts it once this method returns, so the
        // window is destroyed one turn of the loop after that.
        async::post([f, &ch] {
            async::post([f, &ch] {
                ch.close();
                f->destroyWindow();
            });
        });
        return Success{Value()};
    });
}

}  // namespace vamu::host
