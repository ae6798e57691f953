// The controller's device identity and server catalogue: the load at start, the catalogue
// request, the selection and the cached preview.

#include "app/core/errors/failure.h"
#include "app/core/files/files.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/latency_rules.h"
#include "app/features/windows/windows_tunnel/service/identity.h"
#include "app/features/windows/windows_tunnel/service/request.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;

// Gets the device's identifiers, fetches the server list, settles the selected server and keeps a
// preview on disk for the time before the first list arrives. load runs ensureIdentity first,
// because catalog sends hwid in its request, and afterwards spawns measure. List and selection
// live in the shared fields servers and serverId, which connecting and refreshing use too. catalog
// drops an answer that comes once mounted is false.
async::Task<void> Tunnel::ensureIdentity() {
    if (hwid.empty()) {
        hwid = deviceId(folder());
    }
    // Asked once and then kept; an answer that is not text leaves it empty, so the next call asks
    // again.
    if (!deviceBindingId) {
        if (!host_) {
            throw StateError("no host");
        }
        const channel::Value answer = co_await host_->invoke("binding");
        if (const std::string* text = answer.asText()) {
            deviceBindingId = *text;
        }
    }
    checkBindingId(deviceBindingId);
}

Json Tunnel::identity() const {
    Json body;
    body["hwid"] = hwid;
    return body;
}

async::Task<void> Tunnel::load() {
    redraw([this] { busy = true; });
    show(QStringLiteral("Loading servers…"));
    std::optional<QString> failure;
    try {
        co_await ensureIdentity();
        if (mounted && !quitting) {
            co_await catalog();
            startupMark(QStringLiteral("catalog"));
            if (onCatalogLoaded) {
                onCatalogLoaded();
            }
            if (mounted) {
                show(servers.empty() ? QStringLiteral("No compatible servers")
                                     : QStringLiteral("VPN not connected"));
                async::spawn(measure());
            }
        }
    } catch (const channel::ChannelError&) {
        failure = QStringLiteral("Check Windows credential storage");
    } catch (const std::exception&) {
        failure = QStringLiteral("Could not refresh access. Please retry.");
    }
    if (failure) {
        // A running engine keeps its list and selection through a failed load. Without one both
        // are emptied, so begin, which calls load when serverId is missing, still finds none and
        // ends in schedule instead of connect.
        if (!engine) {
            serverId.reset();
            servers.clear();
        }
        show(*failure);
    }
    redraw([this] { busy = false; });
    // A quit during the load with no connection wanted is finished here; exitHost passes on only
    // the first request.
    if (quitting && !wantConnected) {
        co_await exitHost();
    }
}

async::Task<void> Tunnel::catalog() {
    RequestOptions options;
    options.body = identity();
    Json answer = co_await request(service(), "/api/app/servers", std::move(options));
    if (!mounted) {
        co_return;
    }
    servers = rankServers(catalogServers(std::move(answer)), latencyMs.map());
    auto listed = [this](const std::string& id) -> ServerRecord {
        for (const ServerRecord& r : servers) {
            if (textOf(*r, "id") == id) {
                return r;
            }
        }
        return nullptr;
    };
    // Tested before the new choice, after which serverId is either listed or empty and the policy
    // of the lost server would stay.
    if (serverId && !listed(*serverId)) {
        policy.reset();
    }
    // The saved id counts only while nothing is selected. With serverId a, saved b and the ranked
    // list c, b, the missing a gives c, the first row, not b.
    const std::optional<std::string> wanted = serverId ? serverId : preferences.savedServerId;
    if (wanted && listed(*wanted)) {
        serverId = wanted;
    } else if (!servers.empty()) {
        serverId = textOf(*servers.front(), "id");
    } else {
        serverId.reset();
    }
    savePreview();
}

QString Tunnel::cacheFile() const {
    return folder() + QStringLiteral("/server-preview.json");
}

void Tunnel::savePreview() {
    const std::string text = serverPreview(servers).dump();
    try {
        files::ensureFolder(folder());
        files::writeWhole(cacheFile(), QByteArray::fromStdString(text));
    } catch (const IoError&) {
        // The next successful load writes it again.
    }
}

async::Task<void> Tunnel::readPreview() {
    Json rows;
    try {
        const auto bytes = files::readWhole(cacheFile(), kPreviewFileLimit);
        if (!bytes) {
            co_return;
        }
        rows = serverPreview(json::readJson(*bytes));
    } catch (const std::exception&) {
        co_return;  // a damaged cache is as good as none
    }
    // Same condition as in forEachVisibleRow, so a preview is taken only while it can be shown.
    if (mounted && loadingServers && servers.empty()) {
        redraw([&] { previewRows = rows; });
        startupMark(QStringLiteral("preview"));
    }
}

Json Tunnel::visibleRows() const {
    Json rows = Json::array();
    forEachVisibleRow([&](const Json& row) { rows.push_back(row); });
    return rows;
}

void Tunnel::forEachVisibleRow(const std::function<void(const Json&)>& visit) const {
    // Once loading ends, an empty list shows as empty instead of falling back to the preview.
    if (loadingServers && servers.empty()) {
        for (const Json& row : previewRows) {
            visit(row);
        }
        return;
    }
    for (const ServerRecord& r : servers) {
        visit(*r);
    }
}

}  // namespace vamu::tunnel
