/*
 * Turns a parsed share link into a JSON document with one loopback SOCKS inbound and one VLESS
 * outbound, and separately decides whether a link can be carried at all. The check and the builder
 * do not call each other: the builder refuses nothing but an unusable interface name and fills
 * gaps in the profile with defaults or null, so a caller that wants unsupported links refused has
 * to run the check too. The ordered JSON type writes keys in the order they are first assigned, so
 * moving an assignment in the helpers changes the emitted text.
 */
#include "app/features/windows/windows_tunnel/engine/reality_input.h"

#include <cctype>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;

// The fallback replaces an absent key only. A key stored with an empty value gives back that empty
// value, so an empty "fp" does not become "chrome".
std::string queryOr(const ProfileUri& profile, const std::string& key,
                    const std::string& fallback) {
    const auto it = profile.query.find(key);
    return it == profile.query.end() ? fallback : it->second;
}

// A parameter with no default: null when absent.
Json queryOrNull(const ProfileUri& profile, const std::string& key) {
    const auto it = profile.query.find(key);
    return it == profile.query.end() ? Json(nullptr) : Json(it->second);
}

// Trimming and folding serve the comparison alone: " VamuNet " is refused, while a usable name
// goes into the document exactly as the caller passed it.
bool usableInterface(const std::string& name) {
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return false;
    }
    const auto last = name.find_last_not_of(" \t\r\n");
    std::string folded = name.substr(first, last - first + 1);
    for (char& c : folded) {
        // The cast to unsigned char matters for non-ASCII names, since std::tolower is undefined
        // for negative values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded != "vamunet";
}

Json inbound(int socksPort, const std::string& password) {
    Json account = Json::object();
    account["user"] = "vamu";
    account["pass"] = password;
    Json settings = Json::object();
    settings["auth"] = "password";
    settings["accounts"] = Json::array({std::move(account)});
    settings["udp"] = true;
    settings["ip"] = "127.0.0.1";
    Json in = Json::object();
    in["listen"] = "127.0.0.1";
    in["port"] = socksPort;
    in["protocol"] = "socks";
    in["settings"] = std::move(settings);
    return in;
}

Json outbound(const ProfileUri& profile, const std::string& serverAddress,
              const std::string& interfaceName) {
    Json user = Json::object();
    user["id"] = profile.userInfo;
    user["encryption"] = queryOr(profile, "encryption", "none");
    user["flow"] = queryOr(profile, "flow", "");
    Json server = Json::object();
    server["address"] = serverAddress;
    // An absent port is written as 0 instead of failing here; checkRealityProfile is what rules
    // that out.
    server["port"] = profile.port.value_or(0);
    server["users"] = Json::array({std::move(user)});

    Json reality = Json::object();
    reality["serverName"] = queryOrNull(profile, "sni");
    reality["fingerprint"] = queryOr(profile, "fp", "chrome");
    reality["publicKey"] = queryOrNull(profile, "pbk");
    reality["shortId"] = queryOr(profile, "sid", "");
    reality["spiderX"] = queryOr(profile, "spx", "/");

    // Every "type" other than "grpc" is written as "tcp", which is how "raw" ends up there.
    const bool grpc = queryOr(profile, "type", "tcp") == "grpc";
    Json stream = Json::object();
    stream["sockopt"] = Json{{"interface", interfaceName}};
    stream["network"] = grpc ? "grpc" : "tcp";
    if (grpc) {
        stream["grpcSettings"] = Json{{"serviceName", queryOr(profile, "serviceName", "")}};
    }
    stream["security"] = "reality";
    stream["realitySettings"] = std::move(reality);

    Json out = Json::object();
    out["protocol"] = "vless";
    out["settings"] = Json{{"vnext", Json::array({std::move(server)})}};
    out["streamSettings"] = std::move(stream);
    return out;
}

}  // namespace

void checkRealityProfile(const ProfileUri& profile) {
    const std::string type = queryOr(profile, "type", "tcp");
    // "security" falls back to an empty string, so a link that does not state it is refused. The
    // port is tested for presence before it is dereferenced.
    if (profile.scheme != "vless" || queryOr(profile, "security", "") != "reality" ||
        (type != "raw" && type != "tcp" && type != "grpc") || !profile.port || *profile.port < 1 ||
        *profile.port > 65535 || profile.userInfo.empty()) {
        throw FormatError();
    }
}

Json realityInput(const ProfileUri& profile, const std::string& serverAddress, int socksPort,
                  const std::string& password, const std::string& interfaceName) {
    if (!usableInterface(interfaceName)) {
        throw StateError("No usable uplink");
    }
    Json document = Json::object();
    document["log"] = Json{{"loglevel", "none"}};
    document["inbounds"] = Json::array({inbound(socksPort, password)});
    document["outbounds"] = Json::array({outbound(profile, serverAddress, interfaceName)});
    return document;
}

}  // namespace vamu::tunnel
