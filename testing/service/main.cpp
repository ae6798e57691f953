// vamu-service: the local stand-in service for the demo run. It makes a test certificate
// authority in the given folder (the client build trusts that file), issues a certificate for
// the service name and answers the catalogue with a small sample.
//
//   vamu-service --folder DIR [--name localhost] [--address 127.0.0.1] [--port 443]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"

namespace {

using Json = nlohmann::ordered_json;

// Builds one catalogue entry. A null transport leaves the key out altogether instead of sending a
// JSON null.
Json server(const char* id, const char* name, const char* country, const char* protocol,
            const char* host, const char* transport = nullptr) {
    // Since each element is a pair that starts with a string, the library builds an object here,
    // and ordered_json keeps the keys in this order.
    Json r = {{"id", id}, {"name", name}, {"country", country}, {"protocol", protocol},
              {"hostname", host}, {"port", 443}, {"isOnline", true}};
    if (transport) {
        r["transport"] = transport;
    }
    return r;
}

std::string sampleCatalogue() {
    Json servers = Json::array({
        server("sg-1", "Singapore 1", "SG", "VLESS", "198.18.0.11"),
        server("jp-1", "Tokyo", "JP", "VMESS", "198.18.0.12"),
        server("th-1", "Bangkok", "TH", "SHADOWSOCKS", "198.18.0.13"),
        server("sg-2", "Singapore 2", "SG", "WIREGUARD", "198.18.0.14", "UDP"),
        server("de-1", "Frankfurt", "DE", "VLESS", "198.18.0.15"),
        server("us-1", "New York", "US", "VLESS", "198.18.0.16"),
    });
    // The one entry with a routeHealth field, so a client has both kinds of server to show.
    Json degraded = server("hk-1", "Hong Kong", "HK", "VLESS", "198.18.0.17");
    degraded["routeHealth"] = {{"state", "DEGRADED"}};
    servers.push_back(degraded);
    return Json{{"success", true}, {"servers", servers}}.dump();
}

std::atomic<bool> stopRequested{false};
void stopOnSignal(int) { stopRequested = true; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"folder", "Folder for the authority and certificates.", "dir"});
    parser.addOption({"name", "Service host name.", "name", "localhost"});
    parser.addOption({"port", "Port on 127.0.0.1.", "port", "443"});
    parser.addHelpOption();
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // options that were declared above.
    parser.process(app);
    if (!parser.isSet("folder")) {
        std::fprintf(stderr, "vamu-service: --folder is required\n");
        return 2;
    }
    const std::string folder = parser.value("folder").toStdString();
    const std::string name = parser.value("name").toStdString();
    // Creates missing parent folders too, and an existing folder is no error.
    QDir().mkpath(QString::fromStdString(folder));
    // Failures thrown during setup, such as the service's error for a port it cannot listen on,
    // end in the catch below with a message and exit code 1.
    try {
        vamu::testing::TestAuthority authority(folder);
        const auto cert = authority.issue(name);
        // The constructor returns with the server already accepting connections; a path gets 404
        // until its answer is registered below.
        vamu::testing::StandInService service(
            vamu::testing::StandInService::Tls{cert.certificateFile, cert.keyFile, name},
            parser.value("port").toInt());
        service.answer("/api/app/servers",
                       vamu::testing::ScriptedAnswer{200, sampleCatalogue()});
        service.answer("/api/app-config",
                       vamu::testing::ScriptedAnswer{200, R"({"success":true,"config":{}})"});
        // Printed only once both answers are in place, so a script that waits for this line can
        // ask for the catalogue at once. With --port 0 it shows the port that was actually bound.
        std::printf("vamu-service: https://%s:%d, authority %s\n", name.c_str(), service.port(),
                    authority.certificateFile().c_str());
        // Output to a pipe or a file is usually buffered in blocks, so without the flush a waiting
        // reader might not see the line while the service runs.
        std::fflush(stdout);
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        // Only a flag is safe to set in a signal handler; the loop looks at it.
        QTimer poll;
        // The timer fires inside app.exec(), where quit() takes effect. After a signal the loop
        // ends at the next tick, within about 100 ms.
        QObject::connect(&poll, &QTimer::timeout, [] {
            if (stopRequested) {
                QCoreApplication::quit();
            }
        });
        poll.start(100);
        const int code = app.exec();
        // Joins the server's thread before main returns. The destructor calls stop() again, which
        // then finds no thread to join and returns.
        service.stop();
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vamu-service: %s\n", e.what());
        return 1;
    }
}
