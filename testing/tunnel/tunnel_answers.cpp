/*
 * Scripts the service's answers for connecting, reporting and probing. A connect request is
 * checked, given the next session number and turned into a JSON body by connectAnswer; the reports
 * and probes get fixed answers whatever the request holds.
 */
#include "testing/tunnel/tunnel_answers.h"

#include <atomic>
#include <nlohmann/json.hpp>

namespace vamu::testing {

using Json = nlohmann::ordered_json;

ScriptedAnswer connectAnswer(const std::string& serverId, const std::string& sessionId,
                             const std::string& profile, const std::string& protocol) {
    Json server = Json::object();
    server["id"] = serverId;
    server["usageSessionId"] = sessionId;
    server["config"] = profile;
    server["protocol"] = protocol;
    Json body = Json::object();
    body["success"] = true;
    body["server"] = std::move(server);
    return ScriptedAnswer{200, body.dump()};
}

void answerTunnelPaths(StandInService& service) {
    // The handler outlives this call, so it shares ownership of the counter. Being atomic, the
    // counter gives no number twice even to concurrent requests; the first session is
    // demo-session-1.
    auto sessions = std::make_shared<std::atomic<int>>(0);
    service.answer("/api/app/server/connect", [sessions](const RecordedRequest& r) {
        // With exceptions off, a malformed body gives a discarded value, which is not an object
        // and so ends in the 400 below. The contains test must precede the lookup, since a const
        // object may not be indexed by a missing key.
        const Json asked = Json::parse(r.body, nullptr, false);
        if (!asked.is_object() || !asked.contains("serverId") || !asked["serverId"].is_string()) {
            return ScriptedAnswer{400, R"({"success":false})"};
        }
        const std::string id = asked["serverId"].get<std::string>();
        return connectAnswer(id, "demo-session-" + std::to_string(++*sessions), kDemoProfile);
    });
    const ScriptedAnswer accepted{200, R"({"success":true})"};
    service.answer("/api/app/usage/report", accepted);
    service.answer("/api/app/server/route-health", accepted);
}

void answerProbePaths(StandInService& service) {
    service.answer("/generate_204", ScriptedAnswer{204, ""});
    service.answer("/", ScriptedAnswer{200, "<html><body>Vamunet probe page</body></html>",
                                       "text/html"});
    service.answer("/cdn-cgi/trace", ScriptedAnswer{200, "fl=1\nh=localhost\nwarp=off\n",
                                                    "text/plain"});
}

}  // namespace vamu::testing
