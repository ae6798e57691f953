// Which way a granted profile takes, and what a connect answer must hold.

#include "app/features/windows/windows_tunnel/engine/profile_route.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;

// The protocol is looked at first: "WIREGUARD" takes the awg way even with a Reality link as its
// profile. The match is exact, so "wireguard" in small letters is judged by its link like the
// other protocols. A link whose query cannot be decoded, as with "%zz", goes to the engine without
// an exception here.
TEST(ProfileRoute, TheProtocolAndTheProfileChooseTheWay) {
    const std::string reality =
        "vless://b831381d-6324-4d53-ad4f-8cda48b30811@r.example.net:443?security=reality&sni=a";
    struct Case {
        std::string protocol, profile;
        RouteKind kind;
    };
    for (const Case& c : std::vector<Case>{
             {"WIREGUARD", "[Interface]\nPrivateKey = x\n", RouteKind::awg},
             {"WIREGUARD", reality, RouteKind::awg},
             {"VLESS", reality, RouteKind::reality},
             {"", reality, RouteKind::reality},
             {"VLESS", "vless://id@r.example.net:443?security=tls", RouteKind::engine},
             {"VLESS", "vless://id@r.example.net:443?security=%zz", RouteKind::engine},
             {"SHADOWSOCKS", "ss://YWVzLTEyOC1nY206cHc@ss.example.net:8388", RouteKind::engine},
             {"wireguard", "vless://id@r.example.net:443?security=tls", RouteKind::engine},
         }) {
        SCOPED_TRACE(c.protocol + " " + c.profile);
        const ProfileRoute route = routeOf(Grant{"session", c.profile, c.protocol});
        EXPECT_EQ(route.kind, c.kind);
        // The parsed link comes along on the reality way and stays empty on the other two.
        EXPECT_EQ(route.uri.has_value(), c.kind == RouteKind::reality);
    }
}

// The grant takes its session from "usageSessionId" and its profile from "config". The answer's
// "id" must equal the server asked for, so the same good answer is refused for "s2".
TEST(ProfileRoute, ReadGrantChecksTheAnswer) {
    const Json good = Json::parse(
        R"({"server":{"id":"s1","usageSessionId":"u1","config":"ss://x","protocol":"WIREGUARD"}})");
    const Grant grant = readGrant(good, "s1");
    EXPECT_EQ(grant.sessionId, "u1");
    EXPECT_EQ(grant.profile, "ss://x");
    EXPECT_EQ(grant.protocol, "WIREGUARD");
    EXPECT_THROW(readGrant(good, "s2"), FormatError);
    // One answer for each way to fail: no server, a server that is not an object, an id that is a
    // number, no session, and a config that is not text.
    for (const char* answer :
         {R"({})", R"({"server":[]})", R"({"server":{"id":1,"usageSessionId":"u","config":"c"}})",
          R"({"server":{"id":"s1","config":"c"}})",
          R"({"server":{"id":"s1","usageSessionId":"u","config":7}})"}) {
        SCOPED_TRACE(answer);
        EXPECT_THROW(readGrant(Json::parse(answer), "s1"), FormatError);
    }
    // A protocol that is not text does not refuse the answer. It reads as empty, and routeOf then
    // decides by the link alone.
    EXPECT_EQ(readGrant(Json::parse(R"({"server":{"id":"s1","usageSessionId":"u","config":"c",)"
                                    R"("protocol":5}})"),
                        "s1")
                  .protocol,
              "");
}

}  // namespace
}  // namespace vamu::tunnel
