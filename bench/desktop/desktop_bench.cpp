// Rebuilding the pages' view model after a state change, the work the layout does on every
// change of the controller: once for a newly loaded catalogue (every row built), then after each
// of 200 latency results. The QML that lays the rows out is not counted. The server count is
// the first argument (500 by default; 60000 for the large catalogue).

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/features/windows/windows_desktop/desktop_layout.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

using namespace vamu;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int servers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int runs = 200;

    tunnel::QuietController quiet;
    tunnel::Tunnel& controller = quiet.tunnel;
    desktop::ThemeModel theme;
    desktop::DesktopLayout layout(controller, theme);
    layout.navigate(ServersPage);

    const char* countries[] = {"Singapore", "Japan", "United States", "Germany", "Thailand"};
    for (int i = 0; i < servers; ++i) {
        const std::string id = "s" + std::to_string(i);
        fieldsOf(controller)
            .servers.push_back(std::make_shared<const nlohmann::ordered_json>(
                nlohmann::ordered_json{{"id", id},
                                       {"name", "Server " + std::to_string(i)},
                                       {"country", countries[i % 5]},
                                       {"protocol", "VLESS"},
                                       {"hostname", "198.18.0.1"},
                                       {"port", 443}}));
        fieldsOf(controller).latencyMs.set(id, 20 + i % 400);
    }
    fieldsOf(controller).serverId = "s3";

    QElapsedTimer loaded;
    loaded.start();
    layout.rebuild();
    const double firstMs = static_cast<double>(loaded.nsecsElapsed()) / 1e6;

    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        fieldsOf(controller)
            .latencyMs.set("s" + std::to_string(r % servers), 30 + r);  // a new result
        QElapsedTimer t;
        t.start();
        layout.rebuild();
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "pages rebuild, %d servers: new catalogue %.2f ms; after a latency result (%d runs) "
        "median %.2f ms, p95 %.2f ms; rows %d; peak memory %.1f MB\n",
        servers, firstMs, runs, ms[ms.size() / 2], ms[ms.size() * 95 / 100],
        layout.serverRowModel()->rowCount(), static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
