/*
 * Lists the demo's bridge servers in the catalogue, writes the settings for the AmneziaWG peer and
 * answers connect requests with the profile that fits the requested id. The three functions must
 * be given matching values: the same endpoint for the catalogue and the connect answers, and that
 * endpoint's port for the peer settings.
 */
#include "testing/tunnel/demo_bridges.h"

#include <atomic>
#include <memory>

#include "testing/tunnel/bridge_answers.h"
#include "testing/tunnel/tunnel_answers.h"

namespace vamu::testing {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kAwgServer[] = "demo-awg-1";
constexpr char kRealityServer[] = "demo-reality-1";
// A benchmarking address: routed by the default route like any server, never answered. The
// stand-in bridge is only asked to bind its connections to the uplink that reaches it.
constexpr char kRealityAddress[] = "198.18.0.14";

}  // namespace

void addDemoBridgeServers(Json& servers, const std::string& awgEndpoint) {
    servers.push_back({{"id", kRealityServer},
                       {"name", "Seoul Reality"},
                       {"country", "South Korea"},
                       {"protocol", "VLESS"},
                       {"hostname", kRealityAddress},
                       {"port", 443}});
    if (!awgEndpoint.empty()) {
        const std::string host = awgEndpoint.substr(0, awgEndpoint.rfind(':'));
        const int port = std::stoi(awgEndpoint.substr(awgEndpoint.rfind(':') + 1));
        servers.push_back({{"id", kAwgServer},
                           {"name", "Local AmneziaWG"},
                           {"country", "Laos"},
                           {"protocol", "WIREGUARD"},
                           {"hostname", host},
                           {"port", port}});
    }
}

std::string demoAwgPeerSettings(int port) {
    return "private_key=" + keyHex(kAwgPeerPrivateKey) + "\nlisten_port=" + std::to_string(port) +
           "\npublic_key=" + keyHex(kAwgClientPublicKey) + "\nallowed_ip=10.66.0.2/32\n\n";
}

void answerDemoConnects(StandInService& service, const std::string& awgEndpoint) {
    auto sessions = std::make_shared<std::atomic<int>>(0);
    service.answer("/api/app/server/connect", [sessions, awgEndpoint](const RecordedRequest& r) {
        const Json asked = Json::parse(r.body, nullptr, false);
        if (!asked.is_object() || !asked.contains("serverId") || !asked["serverId"].is_string()) {
            return ScriptedAnswer{400, R"({"success":false})"};
        }
        const std::string id = asked["serverId"].get<std::string>();
        // One counter serves all servers and moves before the server is chosen, so connecting to
        // Reality and then AmneziaWG gives demo-session-1 and demo-session-2.
        const std::string session = "demo-session-" + std::to_string(++*sessions);
        // Without an endpoint this id falls through to the last return and gets the general demo
        // profile, like an unknown id.
        if (id == kAwgServer && !awgEndpoint.empty()) {
            return connectAnswer(id, session, awgClientConfig(awgEndpoint, "10.66.0.2/32"),
                                 "WIREGUARD");
        }
        if (id == kRealityServer) {
            return connectAnswer(id, session, realityProfile(kRealityAddress, 443), "VLESS");
        }
        return connectAnswer(id, session, kDemoProfile);
    });
}

}  // namespace vamu::testing
