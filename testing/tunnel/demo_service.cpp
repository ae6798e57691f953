// vamu-demo-service: the local service of the demo run. It makes a test authority in the given
// folder (its certificate, ca.pem, is what the demo build and its probes trust), serves HTTPS
// as "localhost" on 127.0.0.1 (port 443 unless told otherwise) with a small catalogue, hands
// out connection profiles the stand-in engine accepts, takes the session reports, answers the
// three link probes, publishes news (configuration, feed, unread count) and keeps a support desk
// whose agent answers the chat. It runs until it is interrupted or terminated. With
// VAMU_DEMO_AWG_ENDPOINT set (the demo's vamu-awg-responder) the catalogue also holds an
// AmneziaWG server; "--awg-peer-settings <port>" prints that responder's settings.

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"
#include "testing/tunnel/demo_bridges.h"
#include "testing/tunnel/demo_chat.h"
#include "testing/tunnel/demo_news.h"
#include "testing/tunnel/demo_update.h"
#include "testing/tunnel/tunnel_answers.h"

namespace {

using Json = nlohmann::ordered_json;

// The responder the demo run started for the AmneziaWG server, if it could.
std::string awgEndpoint() {
    return qEnvironmentVariable("VAMU_DEMO_AWG_ENDPOINT").toStdString();
}

Json catalogue() {
    Json servers = Json::array();
    servers.push_back({{"id", "demo-bkk-1"}, {"name", "Bangkok 1"}, {"country", "Thailand"},
                       {"protocol", "SHADOWSOCKS"}, {"hostname", "198.18.0.11"}, {"port", 8388}});
    servers.push_back({{"id", "demo-sin-1"}, {"name", "Singapore 1"}, {"country", "Singapore"},
                       {"protocol", "VMESS"}, {"hostname", "198.18.0.12"}, {"port", 443}});
    servers.push_back({{"id", "demo-tyo-1"}, {"name", "Tokyo 1"}, {"country", "Japan"},
                       {"protocol", "VLESS"}, {"hostname", "198.18.0.13"}, {"port", 443}});
    vamu::testing::addDemoBridgeServers(servers, awgEndpoint());
    return Json{{"success", true}, {"servers", servers}};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--awg-peer-settings") {
        // For the demo run's responder, so the keys live in one place.
        std::fputs(vamu::testing::demoAwgPeerSettings(std::atoi(argv[2])).c_str(), stdout);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: vamu-demo-service <folder> [port]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int port = argc == 3 ? std::atoi(argv[2]) : 443;
    if (!QDir().mkpath(folder) || port < 1 || port > 65535) {
        std::fprintf(stderr, "vamu-demo-service: bad folder or port\n");
        return 2;
    }
    // Signals are taken by sigwait below; the server's thread must not get them either.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        vamu::testing::TestAuthority authority(folder.toStdString());
        const auto cert = authority.issue("localhost");
        vamu::testing::StandInService service(
            vamu::testing::StandInService::Tls{cert.certificateFile, cert.keyFile, "localhost"},
            port);
        service.answer("/api/app/servers", vamu::testing::ScriptedAnswer{200, catalogue().dump()});
        vamu::testing::answerTunnelPaths(service);
        vamu::testing::answerDemoConnects(service, awgEndpoint());
        vamu::testing::answerProbePaths(service);
        vamu::testing::answerUpdatePaths(service, folder.toStdString());
        vamu::testing::answerNewsPaths(service);
        vamu::testing::answerChatPaths(service);
        std::printf("vamu-demo-service: https://localhost:%d, authority %s\n", service.port(),
                    authority.certificateFile().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
        service.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vamu-demo-service: %s\n", e.what());
        return 1;
    }
    return 0;
}
