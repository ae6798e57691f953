#pragma once
// Tunnel: the one long-lived controller of the app library and the state object of the main
// screen. It owns the client's state (TunnelFields) and its timers; its operations are split
// into files by role (tunnel.cpp: life cycle and host calls; tunnel_preferences.cpp: preferences,
// event log, status and tray; tunnel_catalog.cpp: identity and catalogue; tunnel_latency.cpp:
// latency; tunnel_choices.cpp: what the user's choices on the screens do; and the connect,
// link, recovery and report files). Screens read the state through `fields` and are rebuilt
// whenever `changed` is emitted; they change it only through the named operations.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app_values.h"
#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/core/async/timer.h"
#include "app/core/channel/method_channel.h"
#include "app/core/process/child_process.h"
#include "app/features/windows/windows_tunnel/connection_state.h"
#include "app/features/windows/windows_tunnel/engine/engine_counters.h"
#include "app/features/windows/windows_tunnel/engine/engine_process.h"
#include "app/features/windows/windows_tunnel/engine/profile_route.h"
#include "app/features/windows/windows_tunnel/engine/reality_bridge.h"
#include "app/features/windows/windows_tunnel/event_log.h"
#include "app/features/windows/windows_tunnel/latency_probe.h"
#include "app/features/windows/windows_tunnel/link_health.h"
#include "app/features/windows/windows_tunnel/link_probe.h"
#include "app/features/windows/windows_tunnel/pages.h"
#include "app/features/windows/windows_tunnel/preferences.h"
#include "app/features/windows/windows_tunnel/recovery_policy.h"
#include "app/features/windows/windows_tunnel/server_record.h"
#include "app/features/windows/windows_tunnel/service/desktop_api.h"
#include "app/features/windows/windows_tunnel/service/service_endpoint.h"
#include "app/features/windows/windows_tunnel/tunnel_fields.h"
#include "app/features/windows/windows_tunnel/uplink_descriptor.h"

namespace vamu::tunnel {

// What the controller is built with. Production passes the host's channel, whether the host
// check passed and what the run knows of its own start; tests also give a folder, a clock, a
// wall clock and a service endpoint.
struct TunnelSetup {
    bool hostReady = false;
    channel::MethodChannel* host = nullptr;
    QString folder;  // the app data folder; empty: the platform's
    ServiceEndpoint service = deployedService();
    async::Clock* clock = nullptr;  // the process clock when null
    std::function<std::chrono::system_clock::time_point()> wallClock;  // for log times
    // Inside a headless screen test: nothing starts and nothing is logged.
    bool headless = false;
    ProbeLimits probes;
    // One latency probe; measureEndpoint unless a test counts or scripts the probes.
    std::function<async::Task<std::optional<int>>(ServerRecord, std::optional<QHostAddress>,
                                                  std::function<bool()>)>
        probe;
    // The engine executable; empty: vamu-core beside the running host.
    QString enginePath;
    // One link probe through the tunnel, and the endpoints it probes.
    Probe linkProbe = windowsProbe;
    ProbeUrls probeUrls = deployedProbeUrls();
    // The host was started at logon ("--startup").
    bool launchedAtLogon = false;
    // The run's start-up stopwatch, which the first catalogue load stops; none: no start-up
    // lines in the event log.
    async::Stopwatch* startup = nullptr;
    // The theme mode the user chose, which the whole window follows; none: the controller keeps
    // one of its own.
    DesktopTheme* theme = nullptr;
};

class TunnelTestDoor;

// The screens read the controller's state through `fields` and `state`, and change it only
// through its named operations; its timers and flags are its own.
class Tunnel : public QObject, private TunnelFields {
    Q_OBJECT

public:
    explicit Tunnel(TunnelSetup setup, QObject* parent = nullptr);
    ~Tunnel() override;

    // ---- life cycle (tunnel.cpp)
    void initState();
    // A start at logon with "Start minimized" stays in the tray: after initState, and before the
    // window is first shown, the host is asked to hide it, so it never flashes up.
    async::Task<void> hideForHiddenStart();
    // The moment right after the first frame: the rest of start-up.
    void afterFirstFrame();
    async::Task<void> startHome();
    void dispose();
    ConnectionState state() const;

    // ---- connect sequence (tunnel_connect.cpp)
    async::Task<void> begin();
    async::Task<void> connect();
    // The attempt's own engine still runs, the screen exists and the tunnel is still wanted.
    bool current() const;
    async::Task<void> counters();
    // ---- link health (tunnel_link.cpp)
    async::Task<void> monitorTick();
    async::Task<void> watch(ChildProcess* process, bool isEngine);
    async::Task<void> checkRoute();
    // ---- recovery and stop (tunnel_recovery.cpp)
    async::Task<void> recover(std::exception_ptr failure, std::string reason, bool rotate = false);
    async::Task<void> stop(std::string message = "VPN not connected", bool engineGone = false);
    void schedule(std::string reason, bool rotate = false);
    async::Task<void> cancel();
    async::Task<void> releaseGuard();
    // ---- session reports (tunnel_reports.cpp)
    async::Task<void> report(bool finished);
    async::Task<void> sendHealth(bool success,
                                 std::optional<std::int64_t> latencyMs = std::nullopt);
    // ---- catalogue refresh while a tunnel runs (tunnel_catalog_refresh.cpp)
    async::Task<void> refreshCatalog();

    // ---- what the user's choices on the screens do (tunnel_choices.cpp)
    // Connects to the chosen server: a running tunnel is stopped first (a pending retry with
    // it), the choice is saved and the connect sequence begins. Nothing happens while an
    // attempt runs, for a server not in `eligible`, or for the server already wanted.
    async::Task<void> choose(std::string id);
    // The page the main window shows.
    void showPage(int page);
    // Sets one of the switches of the preferences, redraws and saves.
    void setPreference(bool Preferences::*field, bool on);
    int themeMode() const;
    void setThemeMode(int mode);
    // The announcement the user was shown in the Notice dialog; stored with the next save.
    void setNotice(std::string text);

    // ---- the user's service tasks (windows_services runs them one at a time)
    void setTaskRunning(bool on);

    // ---- the installer launch (windows_update)
    // While it runs no connect attempt begins.
    void setUpgrading(bool on);
    // The installer started: the client is on its way out, and nothing new begins.
    void quitForInstaller();

    // ---- status line, screen and tray (tunnel_preferences.cpp)
    void show(const QString& text);
    void toast(const QString& text);
    void redraw(const std::function<void()>& change = {});
    void updateTray(const QString& state);
    // ---- preferences, folder, event log (tunnel_preferences.cpp)
    void save();
    void logEvent(const QString& text);
    async::Task<void> logFlushed() { return log_.flushed(); }
    void startupMark(const QString& milestone);
    QString folder() const;
    QString settings() const;

    // ---- identity and catalogue (tunnel_catalog.cpp)
    async::Task<void> ensureIdentity();
    nlohmann::ordered_json identity() const;
    async::Task<void> load();
    async::Task<void> catalog();
    async::Task<void> readPreview();
    void savePreview();
    QString cacheFile() const;
    ServerList eligible() const { return servers; }
    // Rows the Servers page lists: the cached preview during the first load, else the servers.
    nlohmann::ordered_json visibleRows() const;
    // Each visible row in order, without copying the records (a catalogue may be large).
    void forEachVisibleRow(const std::function<void(const nlohmann::ordered_json&)>& visit) const;

    // ---- latency (tunnel_latency.cpp)
    async::Task<void> measure();
    // The host's uplink descriptor; none when the host could not tell.
    async::Task<std::optional<UplinkDescriptor>> readRoute();
    bool tunneling() const { return wantConnected || engine; }

    channel::MethodChannel* host() const { return host_; }
    const ServiceEndpoint& service() const { return setup_.service; }
    DesktopApi& desktopApi() { return *desktopApi_; }
    async::Clock& clock() const { return *clock_; }

    // Housekeeping work of other parts, run from the 6-second timer: the daily update check,
    // the news once a minute, the open chat on every tick.
    std::function<void()> onUpdateCheck;
    std::function<void()> onNews;
    std::function<void()> onChatTick;
    // The two-button confirmation dialog of the window (title, text, an optional picture to
    // preview): true when the user confirmed. Installed by the screens; false without them.
    std::function<async::Task<bool>(QString, QString, std::optional<QByteArray>)> confirm;
    // After each successful catalogue load (the services part starts its news from here while
    // it has no app configuration yet).
    std::function<void()> onCatalogLoaded;

    // The client's state as the screens and other parts read it.
    const TunnelFields& fields() const { return *this; }
    bool hostReady() const { return setup_.hostReady; }
    bool burmese() const { return preferences.burmese; }
    // A retry is armed and has neither fired nor been cancelled.
    bool retryPending() const;
    bool launchedAtLogon() const { return setup_.launchedAtLogon; }

signals:
    void changed();
    void toastShown(const QString& text);

private:
    void installHostHandler();
    channel::Reply onHostCall(const channel::MethodCall& call);
    void housekeeping(int tick);
    Preferences readPreferencesFile() const;
    async::Task<void> measureWorker(std::shared_ptr<void> pass);
    // Connect, link and recovery steps (tunnel_connect.cpp, tunnel_link.cpp, tunnel_recovery.cpp).
    async::Task<void> attempt(std::string& phase);
    async::Task<bool> permissionPhase();
    async::Task<bool> routePhase(std::optional<UplinkDescriptor>& descriptor);
    async::Task<Grant> controlApiPhase(const std::optional<UplinkDescriptor>& descriptor);
    async::Task<nlohmann::ordered_json> configurationPhase(const Grant& grant);
    async::Task<std::string> uplinkFor(std::string ipv4);
    async::Task<std::optional<ExitWatch>> enginePhase(const nlohmann::ordered_json& document);
    async::Task<bool> probePhase(const nlohmann::ordered_json& document, const ExitWatch& exits);
    async::Task<void> attemptFailed(std::exception_ptr failure, const std::string& phase);
    async::Task<void> finishAttempt();
    // Asks the host to end the program after a quit; once, whichever ending gets there first.
    async::Task<void> exitHost();
    void connected();
    async::Task<bool> askHost(const char* method);
    // A host call whose failure is rethrown after its message, which names the failed step and
    // the system's code, went to the event log: once until the method answers again or says
    // something else, so a route table that stays unreadable is not logged at every check.
    async::Task<channel::Value> callHost(const char* method, channel::Value argument = {});
    async::Task<void> monitorSteps();
    async::Task<bool> monitorCheck();
    async::Task<bool> monitorReport();
    void armRetry(async::Millis delay);
    void cancelRetry();
    ControlRequest controlRequest() const;
    QString enginePath() const;
    QString bridgeProgram(const char* baseName) const;
    Probe linkProbe() const { return setup_.linkProbe; }
    const ProbeUrls& probeUrls() const { return setup_.probeUrls; }

    friend class TunnelTestDoor;

    TunnelSetup setup_;
    channel::MethodChannel* host_;
    async::Clock* clock_;
    EventLog log_;
    std::unique_ptr<DesktopApi> desktopApi_;
    std::function<async::Task<std::optional<int>>(ServerRecord, std::optional<QHostAddress>,
                                                  std::function<bool()>)>
        probe_;
    bool handlerInstalled_ = false;
    bool exitAsked_ = false;
    std::map<std::string, std::string, std::less<>> hostErrors_;  // method -> message logged
    // False once the controller is destroyed. A wait on a process the destructor kills ends
    // after the controller is gone; such a coroutine checks this before touching anything.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<DesktopTheme> ownTheme_;  // when the setup gives none
    async::Stopwatch noStartup_;              // never started: when the setup gives none
    std::unique_ptr<async::OneShotTimer> retryTimer;
    std::unique_ptr<async::PeriodicTimer> routeTimer;
    std::unique_ptr<async::PeriodicTimer> monitorTimer;
    std::unique_ptr<async::PeriodicTimer> housekeepingTimer;
};

}  // namespace vamu::tunnel
