#pragma once
// The real controller of the service pages against a scripted host and the local HTTPS
// stand-in service, trusted through a test authority; its timers run on a manual clock.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_tunnel/tests/stand_in_setup.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "testing/fake_host.h"
#include "testing/run.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"

namespace vamu::services {

inline const std::string kHwid = "win-" + std::string(32, 'A');

class ServiceFixture : public ::testing::Test {
protected:
    using Authority = testing::SharedAuthority;
    static const Authority& authority() { return testing::sharedAuthority(); }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + "/Vamunet";
        const Authority& a = authority();
        service_ = std::make_unique<testing::StandInService>(
            testing::StandInService::Tls{a.cert.certificateFile, a.cert.keyFile, "localhost"});
        host_.answer("binding", channel::Success{std::string(64, 'b')});
        host_.answer("defaultUplink", channel::Success{});
        host_.answer("state", channel::Success{});
    }

    void TearDown() override { service_->stop(); }

    tunnel::TunnelSetup setup() {
        tunnel::TunnelSetup s;
        tunnel::pointAtStandIn(s, channel_, folder_, service_->port(),
                               authority().ca->certificateFile());
        s.clock = &clock_;
        s.probe = [](tunnel::ServerRecord, std::optional<QHostAddress>,
                     std::function<bool()>) -> async::Task<std::optional<int>> {
            co_return std::nullopt;
        };
        return s;
    }

    // A controller that knows its identity, as after its first catalogue load.
    std::unique_ptr<tunnel::Tunnel> identified() {
        auto t = std::make_unique<tunnel::Tunnel>(setup());
        t->initState();
        tunnel::fieldsOf(*t).hwid = kHwid;
        tunnel::fieldsOf(*t).deviceBindingId = std::string(64, 'b');
        return t;
    }

    // Starts a controller as the window's first frame does; true once the catalogue load and the
    // news it fetches are done.
    static bool startedUp(tunnel::Tunnel& t, const DesktopServices& services) {
        t.initState();
        t.afterFirstFrame();
        return testing::spinUntil(
            [&] { return !t.fields().loadingServers && !services.newsBusy(); });
    }

    std::vector<testing::RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<testing::RecordedRequest> out;
        for (const auto& r : service_->requests()) {
            if (r.path == path) {
                out.push_back(r);
            }
        }
        return out;
    }
    QByteArray preferencesFile() const {
        QFile f(folder_ + "/preferences.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<testing::StandInService> service_;
    testing::FakeHost host_;
    channel::MethodChannel channel_{host_.appMessenger(), testing::FakeHost::kChannel};
    async::ManualClock clock_;
};

}  // namespace vamu::services
