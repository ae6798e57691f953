/*
 * Converts the settings between a struct and one JSON object. Reading fills a struct of defaults
 * step by step and returns it as it stands at the first bad value, so the order of the steps
 * decides what survives. Writing emits all eight keys each time.
 */
#include "app/features/windows/windows_tunnel/preferences.h"

#include <nlohmann/json.hpp>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;

namespace {

// Only the JSON literal true switches a preference on.
bool flag(const Json& o, const char* key) {
    // Missing, null, 1 and "true" all give false, and unlike the other fields a wrong type here
    // does not end the read.
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

Preferences readPreferences(const std::optional<QByteArray>& text) {
    Preferences p;
    if (!text) {
        return p;
    }
    Json o;
    try {
        o = json::readJson(*text);
    } catch (const FormatError&) {
        return p;
    }
    if (!o.is_object()) {
        return p;
    }
    // The order of application matters: the first bad value ends the read.
    p.burmese = flag(o, "my");
    // Absent and null are not bad values: the default stays and the read goes on.
    if (auto it = o.find("notice"); it != o.end() && !it->is_null()) {
        if (!it->is_string()) {
            return p;
        }
        p.notice = it->get<std::string>();
    }
    if (auto it = o.find("theme"); it != o.end() && !it->is_null()) {
        // With a theme of 3, burmese and notice are kept, while autoConnect and everything after
        // it stay at their defaults.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
            it->get<std::int64_t>() > 2) {
            return p;
        }
        p.theme = static_cast<int>(it->get<std::int64_t>());
    }
    p.autoConnect = flag(o, "auto");
    p.killSwitch = flag(o, "killSwitch");
    p.startWithWindows = flag(o, "start");
    p.startHidden = flag(o, "hidden");
    if (auto it = o.find("server"); it != o.end() && !it->is_null()) {
        if (!it->is_string()) {
            return p;
        }
        p.savedServerId = it->get<std::string>();
    }
    return p;
}

QByteArray preferencesText(const Preferences& p, const std::optional<std::string>& server) {
    // ordered_json keeps insertion order, so the order of these assignments is the order in the
    // text.
    Json o;
    o["auto"] = p.autoConnect;
    o["killSwitch"] = p.killSwitch;
    o["my"] = p.burmese;
    o["theme"] = p.theme;
    o["notice"] = p.notice;
    o["start"] = p.startWithWindows;
    o["hidden"] = p.startHidden;
    // The id comes from the argument; p.savedServerId is not consulted. None becomes null, which
    // reads back as no saved server.
    o["server"] = server ? Json(*server) : Json(nullptr);
    return QByteArray::fromStdString(o.dump());
}

}  // namespace vamu::tunnel
