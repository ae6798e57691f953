/*
 * Pins the engine document as exact text, so a changed key, value or key order fails a test. Each
 * test builds a document with tunnelConfig, may alter it with preferIPv4 or excludeFromTunnel, and
 * compares its dump with a string pieced together from shared fragments. The fragments stop short
 * of their closing brackets where those two functions add keys or rules, so one fragment serves
 * both the plain and the altered document.
 */
#include "app/features/windows/windows_tunnel/engine/tunnel_config.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/bridge_outbounds.h"

namespace vamu::tunnel {
namespace {

const std::string kHead =
    R"({"log":{"disabled":true},)"
    R"("experimental":{"clash_api":{"external_controller":"127.0.0.1:40123","secret":"s3cr3t"}},)";
// Left without its closing brace: a test adds "}" for the plain inbound, or the
// route_exclude_address key first.
const std::string kTun =
    R"({"type":"tun","interface_name":"Vamunet","address":["172.30.76.1/30","fd72:7661:6d75::1/126"],)"
    R"("auto_route":true,"strict_route":true,"stack":"mixed")";
const std::string kServers =
    R"("servers":[{"type":"https","tag":"secure","server":"1.1.1.1","detour":"remote"},)"
    R"({"type":"local","tag":"bootstrap"}],"final":"secure")";
// Ends inside the rules array, after the DNS rule, so a test can close the array or append the
// reject rule.
const std::string kRouteHead =
    R"("route":{"auto_detect_interface":true,"default_domain_resolver":"bootstrap",)"
    R"("rules":[{"port":53,"action":"hijack-dns"})";
const std::string kShadowsocks =
    R"({"type":"shadowsocks","tag":"remote","server":"ss.example.net","server_port":8388,)"
    R"("method":"aes-128-gcm","password":"pw"})";

TEST(TunnelConfig, BuildsTheWholeDocumentFromAProfile) {
    const auto document = tunnelConfig("ss://aes-128-gcm:pw@ss.example.net:8388", 40123, "s3cr3t");
    EXPECT_EQ(document.dump(), kHead + R"("inbounds":[)" + kTun + "}]," + R"("dns":{)" + kServers +
                                   "}," + kRouteHead + R"(],"final":"remote"},"outbounds":[)" +
                                   kShadowsocks + "]}");
}

// The document must answer no before the change and yes after it. The strategy comes after "final"
// and the reject rule after the DNS rule, since both are appended.
TEST(TunnelConfig, PreferIPv4AddsTheStrategyAndOneRejectRule) {
    auto document = tunnelConfig("ss://aes-128-gcm:pw@ss.example.net:8388", 40123, "s3cr3t");
    EXPECT_FALSE(hasPreferIPv4(document));
    preferIPv4(document);
    EXPECT_TRUE(hasPreferIPv4(document));
    EXPECT_EQ(document.dump(), kHead + R"("inbounds":[)" + kTun + "}]," + R"("dns":{)" + kServers +
                                   R"(,"strategy":"ipv4_only"},)" + kRouteHead +
                                   R"(,{"ip_version":6,"action":"reject"}],"final":"remote"},)" +
                                   R"("outbounds":[)" + kShadowsocks + "]}");
}

TEST(TunnelConfig, TheRealityBridgeOutboundReplacesTheProfile) {
    // The profile is not read at all when an outbound is handed in.
    const auto document =
        tunnelConfig("not a profile", 40123, "s3cr3t", realityBridgeOutbound(50001, "pw-1"));
    EXPECT_EQ(document["outbounds"].dump(),
              R"([{"type":"socks","tag":"remote","server":"127.0.0.1","server_port":50001,)"
              R"("version":"5","username":"vamu","password":"pw-1"}])");
}

// Here "version" and "udp_over_tcp" precede "tag", unlike in the Reality bridge outbound, so the
// test shows that the outbound handed in is not reordered.
TEST(TunnelConfig, TheAwgBridgeOutboundKeepsItsOwnOrderAndItsServerBypassesTheTunnel) {
    auto document = tunnelConfig("", 40123, "s3cr3t", awgBridgeOutbound(50002, "pw-2"));
    excludeFromTunnel(document, "203.0.113.9");
    EXPECT_EQ(
        document.dump(),
        kHead + R"("inbounds":[)" + kTun + R"(,"route_exclude_address":["203.0.113.9/32"]}],)" +
            R"("dns":{)" + kServers + "}," + kRouteHead + R"(],"final":"remote"},)" +
            R"("outbounds":[{"type":"socks","version":"5","udp_over_tcp":true,"tag":"remote",)" +
            R"("server":"127.0.0.1","server_port":50002,"username":"vamu","password":"pw-2"}]})");
}

// Port 0 lies outside the valid range, and the FormatError has to reach the caller of
// tunnelConfig.
TEST(TunnelConfig, ARefusedProfileYieldsNoDocument) {
    EXPECT_THROW(tunnelConfig("ss://aes-128-gcm:pw@ss.example.net:0", 40123, "s3cr3t"),
                 FormatError);
}

}  // namespace
}  // namespace vamu::tunnel
