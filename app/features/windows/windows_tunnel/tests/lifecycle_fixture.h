#pragma once
// The controller's connection lifecycle for real: a scripted host, the local HTTPS stand-in
// service, the stand-in engine as a child process and the system's curl against local probe
// endpoints. Time is a manual clock that the driver moves in small steps while something is in
// flight and in large ones while the controller only waits for a timer, so minutes of back-off
// and monitor ticks pass in a fraction of a second.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "app/core/async/clock.h"
#include "app/features/windows/windows_tunnel/tests/host_uplink.h"
#include "app/features/windows/windows_tunnel/tests/stand_in_setup.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "testing/children.h"
#include "testing/fake_host.h"
#include "testing/gate.h"
#include "testing/run.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"
#include "testing/tunnel/tunnel_answers.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;
using testing::FakeHost;
using testing::RecordedRequest;
using testing::ScriptedAnswer;
using testing::StandInService;

inline Json server(const std::string& id) {
    return Json{{"id", id},
                {"name", "Server " + id},
                {"protocol", "SHADOWSOCKS"},
                {"hostname", "198.18.0.1"},
                {"port", 8388}};
}

// Sets an environment variable for the children started during one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

class LifecycleTest : public ::testing::Test {
protected:
    // Lives for the whole run: a wait that lost a race may still sit on it after its test.
    static async::ManualClock& clock() {
        static auto* c = new async::ManualClock;
        return *c;
    }

    using Authority = testing::SharedAuthority;
    static const Authority& authority() { return testing::sharedAuthority(); }

    void SetUp() override {
        async::setClock(&clock());
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + "/Vamunet";
        const Authority& a = authority();
        service_ = std::make_unique<StandInService>(
            StandInService::Tls{a.cert.certificateFile, a.cert.keyFile, "localhost"});
        probes_ = std::make_unique<StandInService>(std::nullopt);
        testing::answerProbePaths(*probes_);
        catalogue({"s1", "s2", "s3", "s4", "s5"});
        testing::answerTunnelPaths(*service_);
        host_.answer("binding", channel::Success{std::string(64, 'b')});
        host_.answer("defaultUplink", [this](const channel::Value&) -> channel::Reply {
            if (!uplink_) {
                return channel::Success{};
            }
            return channel::Success{*uplink_};
        });
        host_.answer("canStartTunnel", channel::Success{true});
        host_.answer("startGuard", channel::Success{true});
        host_.answer("releaseGuard", channel::Success{true});
        host_.answer("state", channel::Success{});
        host_.answer("exit", channel::Success{});
    }

    void TearDown() override {
        gate_.open();  // whatever a test held back is let go before the service stops
        finish();
        service_->stop();
        probes_->stop();
        async::setClock(nullptr);
    }

    void catalogue(std::initializer_list<std::string> ids) {
        Json list = Json::array();
        for (const std::string& id : ids) {
            list.push_back(server(id));
        }
        service_->answer("/api/app/servers",
                         ScriptedAnswer{200, Json{{"success", true}, {"servers", list}}.dump()});
    }

    TunnelSetup setup() {
        TunnelSetup s;
        pointAtStandIn(s, channel_, folder_, service_->port(), authority().ca->certificateFile());
        s.clock = &clock();
        s.probe = [](ServerRecord, std::optional<QHostAddress>,
                     std::function<bool()>) -> async::Task<std::optional<int>> { co_return 20; };
        s.enginePath = QStringLiteral(VAMU_STAND_IN_ENGINE);
        const std::string base = "http://127.0.0.1:" + std::to_string(probes_->port());
        s.probeUrls = ProbeUrls{base + "/generate_204", base + "/", base + "/cdn-cgi/trace"};
        return s;
    }

    // The screen goes away, and the controller with it once nothing of it is in flight any
    // more: in the client it lives as long as the loop runs, so no wait ever outlives it there.
    // A probe that lost its race still runs its curl on its own; it ends when that child has
    // been reaped and its exit has run through the loop. Both are looked at once the loop is
    // idle, so nothing the last turn started is missed.
    void finish() {
        if (!tunnel_) {
            return;
        }
        tunnel_->dispose();
        drive([&] {
            testing::runUntilIdle();
            const Tunnel& t = *tunnel_;
            return waiting() && !(t.fields().engine && t.fields().engine.get()->isRunning()) &&
                   testing::childProcesses().empty();
        });
        testing::runUntilIdle();
        tunnel_.reset();
    }

    void writePreferences(const QByteArray& text) {
        QDir().mkpath(folder_);
        QFile prefs(folder_ + "/preferences.json");
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        prefs.write(text);
    }

    // Starts the controller to the end of its first catalogue load.
    Tunnel& start(TunnelSetup s) {
        tunnel_ = std::make_unique<Tunnel>(std::move(s));
        tunnel_->initState();
        tunnel_->afterFirstFrame();
        EXPECT_TRUE(
            drive([&] { return !tunnel_->fields().loadingServers && !tunnel_->fields().busy; }));
        return *tunnel_;
    }
    Tunnel& start() { return start(setup()); }

    // Nothing of the controller is in flight: only its timers can move it on.
    bool waiting() const {
        const Tunnel& t = *tunnel_;
        return !t.fields().busy && !t.fields().monitorBusy && !t.fields().routeCheckBusy &&
               !t.fields().measuring;
    }

    // Turns the loop and moves the clock until `done`, or fails after a minute of real time: a
    // loaded machine may take long for the real children and handshakes, a hang takes forever.
    template <typename Pred>
    bool drive(Pred done, std::chrono::milliseconds realLimit = std::chrono::seconds(60)) {
        QElapsedTimer real;
        real.start();
        while (!done()) {
            if (real.elapsed() > realLimit.count()) {
                std::string story;
                if (tunnel_) {
                    story = "status: " + tunnel_->fields().status.toStdString() + "\n";
                    for (const std::string& line : logTexts()) {
                        story += "  " + line + "\n";
                    }
                }
                ADD_FAILURE() << "the controller did not get there in time\n" << story;
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (done()) {
                return true;
            }
            QThread::usleep(500);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const bool idle = tunnel_ && waiting();
            clock().advance(async::Millis(idle ? 100 : busyStepMs_));
        }
        return true;
    }

    bool connectedNow() const { return tunnel_->fields().status.startsWith("Connected"); }
    // Lets the monitor run until it has counted `ticks` ticks and finished the last one.
    void runTicks(int ticks) {
        ASSERT_TRUE(drive([&] {
            return tunnel_->fields().monitorTicks >= ticks && !tunnel_->fields().monitorBusy;
        }));
    }

    // The event log's texts; once the controller is gone, as it left the file.
    std::vector<std::string> logTexts() {
        if (tunnel_) {
            testing::run(tunnel_->logFlushed());
        }
        std::vector<std::string> out;
        QFile f(folder_ + "/vpn-events.log");
        if (!f.open(QIODevice::ReadOnly)) {
            return out;
        }
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.isEmpty()) {
                out.push_back(line.mid(line.indexOf(' ') + 1).toStdString());
            }
        }
        return out;
    }
    int logged(const std::string& text) {
        const auto lines = logTexts();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }

    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (const auto& r : service_->requests()) {
            if (r.path == path) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::vector<Json> bodiesTo(const std::string& path) const {
        std::vector<Json> out;
        for (const auto& r : requestsTo(path)) {
            out.push_back(Json::parse(r.body));
        }
        return out;
    }
    // The stand-in engine started while this is alive exits (with VAMU_FAKE_CORE_EXIT_CODE) at
    // the moment the test calls engineExits(), however long the steps before took for real.
    class EngineExitSwitch {
    public:
        explicit EngineExitSwitch(const QString& folder)
            : file_(folder + "/engine-exit"), env_("VAMU_FAKE_CORE_EXIT_WHEN", file_.toUtf8()) {}
        ~EngineExitSwitch() { QFile::remove(file_); }
        void engineExits() { QFile(file_).open(QIODevice::WriteOnly); }
        // Engines started from now on run until they are stopped.
        void rearm() { QFile::remove(file_); }

    private:
        QString file_;
        ScopedEnv env_;
    };
    EngineExitSwitch engineExitSwitch() const { return EngineExitSwitch(dir_.path()); }

    // The tray states the host was told, in order.
    std::vector<std::string> trayStates() const {
        std::vector<std::string> out;
        for (const auto& v : host_.argumentsOf("state")) {
            out.push_back(v.asText() ? *v.asText() : "?");
        }
        return out;
    }

    testing::Gate gate_;
    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<StandInService> service_;
    std::unique_ptr<StandInService> probes_;
    FakeHost host_;
    channel::MethodChannel channel_{host_.appMessenger(), FakeHost::kChannel};
    std::optional<std::string> uplink_ = hostUplink(3, "192.0.2.1", "192.0.2.20");
    std::unique_ptr<Tunnel> tunnel_;
    // How far the clock moves per turn while something is in flight; smaller gives children
    // that work in real time (a handshake through a real tunnel) more of it per waited second.
    int busyStepMs_ = 5;
};

}  // namespace vamu::tunnel
