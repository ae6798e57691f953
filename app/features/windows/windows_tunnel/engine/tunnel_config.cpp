/*
 * Assembles the engine's JSON document from small builders and offers edits to a finished one. The
 * sections refer to each other by tag: DNS and routing both name "remote", the tag the outbound
 * must carry, and routing names the "bootstrap" resolver from the DNS section. Keys keep their
 * insertion order, so the order of assignments decides the text that is dumped. preferIPv4 and
 * excludeFromTunnel rely on the layout tunnelConfig produces, so they come after it.
 */
#include "app/features/windows/windows_tunnel/engine/tunnel_config.h"

#include "app/features/windows/windows_tunnel/engine/remote_outbound.h"

namespace vamu::tunnel {

using nlohmann::ordered_json;

namespace {

ordered_json tunInbound() {
    ordered_json inbound = ordered_json::object();
    inbound["type"] = "tun";
    inbound["interface_name"] = "Vamunet";
    inbound["address"] = ordered_json::array({"172.30.76.1/30", "fd72:7661:6d75::1/126"});
    inbound["auto_route"] = true;
    inbound["strict_route"] = true;
    inbound["stack"] = "mixed";
    return inbound;
}

ordered_json dns() {
    ordered_json secure = ordered_json::object();
    secure["type"] = "https";
    secure["tag"] = "secure";
    secure["server"] = "1.1.1.1";
    // Lookups through this server travel over the remote outbound. The outbound's own server name
    // therefore needs the "bootstrap" resolver, or the lookup would wait for the connection it is
    // meant to open.
    secure["detour"] = "remote";
    ordered_json bootstrap = ordered_json::object();
    bootstrap["type"] = "local";
    bootstrap["tag"] = "bootstrap";
    ordered_json dns = ordered_json::object();
    dns["servers"] = ordered_json::array({std::move(secure), std::move(bootstrap)});
    dns["final"] = "secure";
    return dns;
}

ordered_json route() {
    ordered_json hijack = ordered_json::object();
    hijack["port"] = 53;
    hijack["action"] = "hijack-dns";
    ordered_json route = ordered_json::object();
    route["auto_detect_interface"] = true;
    route["default_domain_resolver"] = "bootstrap";
    route["rules"] = ordered_json::array({std::move(hijack)});
    // Traffic that no rule diverts goes to the outbound with this tag; renaming the tag means
    // changing it here, in the DNS detour and in the outbound builders.
    route["final"] = "remote";
    return route;
}

}  // namespace

ordered_json tunnelConfig(std::string_view profile, int controlPort,
                          const std::string& controlSecret, std::optional<ordered_json> outbound) {
    // Built first: a refused profile must leave nothing half made.
    ordered_json remote = outbound ? std::move(*outbound) : remoteOutbound(profile);

    ordered_json clashApi = ordered_json::object();
    clashApi["external_controller"] = "127.0.0.1:" + std::to_string(controlPort);
    clashApi["secret"] = controlSecret;

    ordered_json document = ordered_json::object();
    // A braced list of pairs that start with a string becomes a JSON object, here
    // {"disabled":true}.
    document["log"] = {{"disabled", true}};
    document["experimental"] = {{"clash_api", std::move(clashApi)}};
    document["inbounds"] = ordered_json::array({tunInbound()});
    document["dns"] = dns();
    document["route"] = route();
    document["outbounds"] = ordered_json::array({std::move(remote)});
    return document;
}

void preferIPv4(ordered_json& document) {
    document["dns"]["strategy"] = "ipv4_only";
    ordered_json reject = ordered_json::object();
    reject["ip_version"] = 6;
    reject["action"] = "reject";
    document["route"]["rules"].push_back(std::move(reject));
}

// Judges by the DNS strategy alone and does not look for the reject rule. A missing or non-object
// "dns" section counts as no, and the document is never changed by asking.
bool hasPreferIPv4(const ordered_json& document) {
    const auto dns = document.find("dns");
    if (dns == document.end() || !dns->is_object()) {
        return false;
    }
    const auto strategy = dns->find("strategy");
    return strategy != dns->end() && *strategy == "ipv4_only";
}

void excludeFromTunnel(ordered_json& document, const std::string& ipv4) {
    // Inbound 0 is the tun interface, the only one tunnelConfig creates. The assignment replaces
    // the list, so a second call keeps just the newer address; /32 covers exactly one host.
    document["inbounds"][0]["route_exclude_address"] = ordered_json::array({ipv4 + "/32"});
}

}  // namespace vamu::tunnel
