// The Reality bridge's document and the profiles it carries, compared as exact text.

#include "app/features/windows/windows_tunnel/engine/reality_input.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

const std::string kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
// The part of the document that does not depend on the profile. Its port and password are the
// 40200 and "bridge-password" that the tests pass to realityInput, so change them together.
const std::string kInbound =
    R"({"log":{"loglevel":"none"},"inbounds":[{"listen":"127.0.0.1","port":40200,"protocol":"socks",)"
    R"("settings":{"auth":"password","accounts":[{"user":"vamu","pass":"bridge-password"}],)"
    R"("udp":true,"ip":"127.0.0.1"}}],)";

// A text that does not parse is reported as a failure, and the test then goes on with an empty
// ProfileUri instead of ending in an exception.
ProfileUri parsed(const std::string& text) {
    auto uri = parseProfileUri(text);
    EXPECT_TRUE(uri) << text;
    return uri.value_or(ProfileUri{});
}

// The address is the IP passed in and not the link's host name, while the port, 8443, comes from
// the link. The escaped "%2Fpath" arrives as "/path", and the name after "#" appears nowhere in
// the document.
TEST(RealityInput, EveryParameterInItsPlace) {
    const auto uri = parsed("vless://" + kUuid +
                            "@reality.example.net:8443?security=reality&type=grpc&serviceName=gun"
                            "&sni=www.example.com&fp=firefox&pbk=PUBKEY&sid=ab12&spx=%2Fpath"
                            "&flow=xtls-rprx-vision&encryption=none#Tokyo");
    EXPECT_EQ(
        realityInput(uri, "203.0.113.9", 40200, "bridge-password", "Ethernet 2").dump(),
        kInbound +
            R"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"203.0.113.9",)"
            R"("port":8443,"users":[{"id":")" +
            kUuid +
            R"(","encryption":"none","flow":"xtls-rprx-vision"}]}]},)"
            R"("streamSettings":{"sockopt":{"interface":"Ethernet 2"},"network":"grpc",)"
            R"("grpcSettings":{"serviceName":"gun"},"security":"reality",)"
            R"("realitySettings":{"serverName":"www.example.com","fingerprint":"firefox",)"
            R"("publicKey":"PUBKEY","shortId":"ab12","spiderX":"/path"}}}]})");
}

// A missing "sni" or "pbk" passes the check and is written as null, not left out. The others get a
// value: "tcp", "chrome", an empty short id and "/" for the spider path. Plain tcp has no settings
// object of its own, unlike grpc above.
TEST(RealityInput, DefaultsAndNullsForWhatTheProfileLeavesOut) {
    const auto uri = parsed("vless://" + kUuid + "@reality.example.net:443?security=reality");
    checkRealityProfile(uri);
    EXPECT_EQ(
        realityInput(uri, "203.0.113.9", 40200, "bridge-password", "eth0").dump(),
        kInbound +
            R"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"203.0.113.9",)"
            R"("port":443,"users":[{"id":")" +
            kUuid +
            R"(","encryption":"none","flow":""}]}]},)"
            R"("streamSettings":{"sockopt":{"interface":"eth0"},"network":"tcp",)"
            R"("security":"reality","realitySettings":{"serverName":null,)"
            R"("fingerprint":"chrome","publicKey":null,"shortId":"","spiderX":"/"}}}]})");
}

TEST(RealityInput, NoUsableUplink) {
    const auto uri = parsed("vless://" + kUuid + "@reality.example.net:443?security=reality");
    // Blanks around the name and the case of its letters do not count, so " vamunet " is refused
    // just like "VAMUNET".
    for (const char* name : {"", "  ", "Vamunet", "VAMUNET", " vamunet "}) {
        SCOPED_TRACE(name);
        try {
            realityInput(uri, "203.0.113.9", 40200, "bridge-password", name);
            ADD_FAILURE() << "accepted";
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), "No usable uplink");
        }
    }
}

// The helper expects each of these texts to parse, so the refusal has to come from
// checkRealityProfile and not from the parser. They lack a port, use port 0, have no user, or name
// another transport, security or scheme.
TEST(RealityInput, ProfilesTheBridgeDoesNotCarry) {
    const std::string base = "vless://" + kUuid + "@reality.example.net";
    for (const std::string& text : std::vector<std::string>{
             base + "?security=reality", base + ":443?security=reality&type=ws",
             base + ":443?security=tls", base + ":0?security=reality",
             "vless://@reality.example.net:443?security=reality",
             "vmess://" + kUuid + "@reality.example.net:443?security=reality"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(checkRealityProfile(parsed(text)), FormatError);
    }
    for (const char* type : {"tcp", "raw", "grpc"}) {
        EXPECT_NO_THROW(checkRealityProfile(parsed(base + ":443?security=reality&type=" + type)));
    }
}

}  // namespace
}  // namespace vamu::tunnel
