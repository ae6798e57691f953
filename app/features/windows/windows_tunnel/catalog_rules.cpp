#include "app/features/windows/windows_tunnel/catalog_rules.h"

#include <QString>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;

namespace {
// Lengths count UTF-16 code units, as the screens and the service count characters.
qsizetype units(const std::string& s) { return QString::fromStdString(s).size(); }
}  // namespace

std::optional<std::string> textOf(const Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

bool compatible(const Json& record) {
    if (!record.is_object()) {
        return false;
    }
    const auto protocol = textOf(record, "protocol");
    if (!protocol || (*protocol != "WIREGUARD" && *protocol != "SHADOWSOCKS" &&
                      *protocol != "VLESS" && *protocol != "VMESS")) {
        return false;
    }
    if (auto it = record.find("isOnline"); it != record.end() && *it == Json(false)) {
        return false;
    }
    if (auto it = record.find("candidate"); it != record.end() && *it == Json(true)) {
        return false;
    }
    if (auto it = record.find("routeHealth"); it != record.end() && it->is_object()) {
        const auto state = textOf(*it, "state");
        if (state && (*state == "DEGRADED" || *state == "QUARANTINED" || *state == "OFFLINE")) {
            return false;
        }
    }
    return true;
}

Json serverPreview(const Json& value) {
    Json rows = Json::array();
    if (!value.is_array()) {
        return rows;
    }
    std::size_t seen = 0;
    for (const Json& e : value) {
        if (seen++ == kPreviewRows) {
            break;
        }
        if (!e.is_object()) {
            continue;
        }
        const auto id = textOf(e, "id");
        const auto name = textOf(e, "name");
        if (!id || !name || units(*id) > 128 || units(*name) > 160) {
            continue;
        }
        const auto country = textOf(e, "country");
        Json row;
        row["id"] = *id;
        row["name"] = *name;
        row["country"] = country && units(*country) <= 80 ? *country : std::string();
        rows.push_back(std::move(row));
    }
    return rows;
}

ServerList catalogServers(const Json& answer) {
    ServerList out;
    auto it = answer.find("servers");
    if (it == answer.end() || it->is_null()) {
        return out;
    }
    if (!it->is_array()) {
        throw FormatError("servers is not a list");
    }
    for (const Json& e : *it) {
        if (!e.is_object()) {
            throw FormatError("a server is not an object");
        }
        out.push_back(std::make_shared<const Json>(e));
    }
    return out;
}

}  // namespace vamu::tunnel
