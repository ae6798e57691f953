/*
 * Turns a server catalogue into records, judges which of them can be used and cuts the preview
 * rows. catalogServers() is strict and fails on a malformed list, while both serverPreview()
 * overloads pass elements through previewRow() and drop what does not fit. compatible() reads only
 * the pointers that fieldsOf() gathers, so the two must agree on what a null pointer means.
 */
#include "app/features/windows/windows_tunnel/catalog_rules.h"

#include <QString>
#include <algorithm>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;

namespace {
// Lengths count UTF-16 code units, as the screens and the service count characters.
qsizetype units(const std::string& s) {
    return QString::fromStdString(s).size();
}
}  // namespace

// A missing key and a value that is not a string both give nullopt; so does a `record` that is not
// an object, since find() then returns end().
std::optional<std::string> textOf(const Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// The pointers lead into `record`, so they are valid only while it lives unchanged. A string field
// of another type stays null; the other three keep whatever value is there, and compatible()
// checks its type.
RecordFields fieldsOf(const Json& record) {
    RecordFields f;
    if (!record.is_object()) {
        return f;
    }
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& key = it.key();
        if (key == "id") {
            f.id = it->get_ptr<const std::string*>();
        } else if (key == "name") {
            f.name = it->get_ptr<const std::string*>();
        } else if (key == "protocol") {
            f.protocol = it->get_ptr<const std::string*>();
        } else if (key == "isOnline") {
            f.isOnline = &*it;
        } else if (key == "candidate") {
            f.candidate = &*it;
        } else if (key == "routeHealth") {
            f.routeHealth = &*it;
        }
    }
    return f;
}

bool compatible(const RecordFields& f) {
    const std::string* protocol = f.protocol;
    if (!protocol || (*protocol != "WIREGUARD" && *protocol != "SHADOWSOCKS" &&
                      *protocol != "VLESS" && *protocol != "VMESS")) {
        return false;
    }
    // From here on only a clear sign refuses the server: a missing "isOnline", or one that is not
    // a boolean, counts as no objection.
    if (f.isOnline && f.isOnline->is_boolean() && !f.isOnline->get<bool>()) {
        return false;
    }
    if (f.candidate && f.candidate->is_boolean() && f.candidate->get<bool>()) {
        return false;
    }
    if (f.routeHealth && f.routeHealth->is_object()) {
        auto it = f.routeHealth->find("state");
        const std::string* state =
            it != f.routeHealth->end() ? it->get_ptr<const std::string*>() : nullptr;
        // Any other state, or none, leaves the server usable.
        if (state && (*state == "DEGRADED" || *state == "QUARANTINED" || *state == "OFFLINE")) {
            return false;
        }
    }
    return true;
}

bool compatible(const Json& record) {
    return compatible(fieldsOf(record));
}

namespace {
// The preview row of one element, or none when it is not a usable row.
std::optional<Json> previewRow(const Json& e) {
    if (!e.is_object()) {
        return std::nullopt;
    }
    const auto id = textOf(e, "id");
    const auto name = textOf(e, "name");
    // The limits are inclusive: an id of 128 units passes, one of 129 drops the row.
    if (!id || !name || units(*id) > 128 || units(*name) > 160) {
        return std::nullopt;
    }
    const auto country = textOf(e, "country");
    Json row;
    row["id"] = *id;
    row["name"] = *name;
    // A missing or overlong country is blanked and the row is kept.
    row["country"] = country && units(*country) <= 80 ? *country : std::string();
    return row;
}
}  // namespace

Json serverPreview(const Json& value) {
    Json rows = Json::array();
    if (!value.is_array()) {
        return rows;
    }
    std::size_t seen = 0;
    for (const Json& e : value) {
        // Skipped elements use up the limit too: with 10 unusable ones among the first 500 the
        // result has 490 rows, and element 501 is not looked at.
        if (seen++ == kPreviewRows) {
            break;
        }
        if (auto row = previewRow(e)) {
            rows.push_back(std::move(*row));
        }
    }
    return rows;
}

Json serverPreview(const ServerList& servers) {
    Json rows = Json::array();
    const std::size_t n = std::min(servers.size(), kPreviewRows);
    for (std::size_t i = 0; i < n; ++i) {
        if (auto row = previewRow(*servers[i])) {
            rows.push_back(std::move(*row));
        }
    }
    return rows;
}

ServerList catalogServers(Json answer) {
    ServerList out;
    auto it = answer.find("servers");
    if (it == answer.end() || it->is_null()) {
        return out;
    }
    if (!it->is_array()) {
        throw FormatError("servers is not a list");
    }
    out.reserve(it->size());
    for (Json& e : *it) {
        if (!e.is_object()) {
            // Records built so far go with the exception, so the caller gets the whole list or
            // nothing.
            throw FormatError("a server is not an object");
        }
        out.push_back(std::make_shared<const Json>(std::move(e)));
    }
    return out;
}

}  // namespace vamu::tunnel
