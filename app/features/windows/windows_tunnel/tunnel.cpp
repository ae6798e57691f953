/*
 * Builds the controller, brings it up in two stages, takes the host's calls and shuts everything
 * down. initState() installs the call handler, reads the preferences and marks the client as
 * loading; afterFirstFrame() then spawns startHome(), which loads the catalogue and connects, arms
 * a retry or leaves the tray off. Host calls can arrive from initState() on and spawn the same
 * begin() and cancel(). `mounted` ties these together: dispose() clears it once, and startHome()
 * checks it after its wait.
 */
#include "app/features/windows/windows_tunnel/tunnel.h"

#include "app/core/files/app_folder.h"

namespace vamu::tunnel {

namespace {
async::Clock& pick(async::Clock* c) {
    return c ? *c : async::clock();
}
}  // namespace

// The fields take their clock from the parameter because bases are built before `setup_`; once it
// is moved, everything reads `setup_`. The log gets a function for its folder, since an empty
// folder is filled in only in the body.
Tunnel::Tunnel(TunnelSetup setup, QObject* parent)
    : QObject(parent),
      TunnelFields(pick(setup.clock)),
      setup_(std::move(setup)),
      host_(setup_.host),
      clock_(&pick(setup_.clock)),
      log_([this] { return folder(); }),
      desktopApi_(std::make_unique<DesktopApi>(setup_.service)) {
    if (setup_.folder.isEmpty()) {
        setup_.folder = files::appDataFolder();
    }
    probe_ = setup_.probe;
    if (!probe_) {
        probe_ = [limits = setup_.probes](ServerRecord r, std::optional<QHostAddress> source,
                                          std::function<bool()> tunneling) {
            return measureEndpoint(std::move(r), std::move(source), std::move(tunneling), limits);
        };
    }
    if (!setup_.theme) {
        ownTheme_ = std::make_unique<DesktopTheme>();
        setup_.theme = ownTheme_.get();
    }
    if (!setup_.startup) {
        setup_.startup = &noStartup_;
    }
    if (!setup_.wallClock) {
        setup_.wallClock = [] { return std::chrono::system_clock::now(); };
    }
}

Tunnel::~Tunnel() {
    *alive_ = false;
    // `alive_` is already false here, because this kills the engine and wakes whatever waits on
    // it. After an earlier dispose() it returns at once.
    dispose();
}

void Tunnel::initState() {
    if (!setup_.hostReady || !host_ || setup_.headless) {
        return;
    }
    installHostHandler();
    preferences = readPreferencesFile();
    startedHidden = preferences.startHidden && setup_.launchedAtLogon;
    redraw([this] {
        busy = true;
        loadingServers = true;
        wantConnected = preferences.autoConnect;
        status = QStringLiteral("Loading servers…");
    });
}

void Tunnel::afterFirstFrame() {
    if (!mounted || !setup_.hostReady || !host_ || setup_.headless) {
        return;
    }
    setup_.theme->setMode(preferences.theme);
    async::spawn(startHome());
    if (onUpdateCheck) {
        onUpdateCheck();
    }
    housekeepingTimer = std::make_unique<async::PeriodicTimer>(
        std::chrono::seconds(6), [this](int tick) { housekeeping(tick); }, *clock_);
}

async::Task<void> Tunnel::hideForHiddenStart() {
    if (!startedHidden || !host_) {
        co_return;
    }
    try {
        co_await host_->invoke("hide");
    } catch (const std::exception&) {
        // The host did not take it: the window shows as on any other start.
    }
}

// Ticks are 6 seconds apart: 14400 of them make 86400 s, a day, and 10 make a minute.
void Tunnel::housekeeping(int tick) {
    if (tick % 14400 == 0 && onUpdateCheck) {
        onUpdateCheck();
    }
    if (tick % 10 == 0 && onNews) {
        onNews();
    }
    if (onChatTick) {
        onChatTick();
    }
}

async::Task<void> Tunnel::startHome() {
    startupMark(QStringLiteral("first-frame"));
    // Not awaited, so cached rows can show while load() runs; they are cleared once it is done.
    async::spawn(readPreview());
    co_await load();
    // The screen may have gone or a quit arrived during the load, and then nothing may be started.
    if (!mounted || quitting) {
        co_return;
    }
    redraw([this] {
        loadingServers = false;
        previewRows = nlohmann::ordered_json::array();
    });
    startupMark(servers.empty() ? QStringLiteral("no-routes") : QStringLiteral("ready"));
    setup_.startup->stop();
    if (wantConnected) {
        updateTray(QStringLiteral("waiting"));
        if (!serverId) {
            schedule("No compatible route available");
        } else {
            co_await begin();
        }
    } else {
        updateTray(QStringLiteral("off"));
    }
}

void Tunnel::dispose() {
    if (!mounted) {
        return;
    }
    mounted = false;
    routeTimer.reset();
    housekeepingTimer.reset();
    monitorTimer.reset();
    retryTimer.reset();
    desktopApi_->close();
    wantConnected = false;
    if (handlerInstalled_ && host_) {
        // The handler holds a bare `this`, so it must not outlive the controller.
        host_->setCallHandler({});
        handlerInstalled_ = false;
    }
    if (engine) {
        engine.get()->kill();
    }
    bridge.close();
}

void Tunnel::installHostHandler() {
    host_->setCallHandler([this](const channel::MethodCall& call) { return onHostCall(call); });
    handlerInstalled_ = true;
}

channel::Reply Tunnel::onHostCall(const channel::MethodCall& call) {
    const std::string& m = call.method;
    if (m == "quit") {
        quitting = true;
        async::spawn(cancel());
    } else if (m == "disconnect") {
        async::spawn(cancel());
    } else if (m == "connect") {
        // During the first load `busy` is set, yet a connect is accepted. With auto-connect on,
        // `wantConnected` is already true and the call is dropped, since startHome() begins by
        // itself.
        if ((!busy || loadingServers) && !wantConnected) {
            async::spawn(begin());
        }
    } else if (m == "resume") {
        logEvent(QStringLiteral("Windows resumed"));
        // A wanted tunnel without an engine, such as one waiting for its retry, is tried right
        // away.
        if (wantConnected && !busy && !engine) {
            async::spawn(begin());
        }
    }
    return channel::Success{};
}

bool Tunnel::retryPending() const {
    return retryTimer && retryTimer->isActive();
}

ConnectionState Tunnel::state() const {
    StateFlags f;
    f.quitting = quitting;
    f.loadingServers = loadingServers;
    f.busy = busy;
    f.stopping = stopping;
    f.wantConnected = wantConnected;
    f.engine = static_cast<bool>(engine);
    f.retryPending = retryPending();
    f.linkSuspect = linkSuspect;
    return connectionState(f);
}

}  // namespace vamu::tunnel
