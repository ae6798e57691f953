/*
 * Checks how remoteOutbound turns a share link into the engine's outbound entry, for vmess,
 * Shadowsocks and VLESS links. Two tables drive the tests: one pairs links with the exact JSON
 * text they must give, the other pairs links with the message of the FormatError they must cause.
 * The accepted cases also fix the order of the keys, since the results are compared as text. A new
 * link form belongs in one of the tables, under a name of its own.
 */
#include "app/features/windows/windows_tunnel/engine/remote_outbound.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

// The name after "#" is not part of the base64 text and leaves no trace in the outbound.
const std::string kVmessWsTls =
    "vmess://"
    "eyJ2IjoiMiIsInBzIjoic2ciLCJhZGQiOiJzZzEuZXhhbXBsZS5uZXQiLCJwb3J0IjoiODQ0MyIsImlkIjoiYjgzMTM4"
    "MWQtNjMyNC00ZDUzLWFkNGYtOGNkYTQ4YjMwODExIiwiYWlkIjoiMCIsInNjeSI6ImF1dG8iLCJuZXQiOiJ3cyIsImhv"
    "c3QiOiJjZG4uZXhhbXBsZS5uZXQiLCJwYXRoIjoiL3JheSIsInRscyI6InRscyIsInNuaSI6InNuaS5leGFtcGxlLm5l"
    "dCJ9#Singapore%201";

// One accepted link and its result. The name becomes part of the test's name, so it must be unique
// in the table and made of letters, digits and underscores.
struct Golden {
    const char* name;
    std::string profile;
    std::string outbound;
};

// Cases are shown by their name, not as raw bytes.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class Builds : public ::testing::TestWithParam<Golden> {};

// Comparing the dump and not the parsed values makes the order of keys count: a vmess entry has
// "tls" before "transport", a VLESS entry has them the other way round.
TEST_P(Builds, TheOutboundExactly) {
    EXPECT_EQ(remoteOutbound(GetParam().profile).dump(), GetParam().outbound);
}

// Shared by three spellings of one Shadowsocks link: all of it in base64, only the method and
// password in base64, and percent-encoded. The password holds colons itself, so method and
// password are parted at the first one.
const std::string kShadowsocks =
    R"({"type":"shadowsocks","tag":"remote","server":"ss.example.net","server_port":8388,)"
    R"("method":"chacha20-ietf-poly1305","password":"pa:ss:word"})";

// The VLESS cases tell an empty parameter from a missing one. "host=" gives an empty Host header,
// no "host" gives no headers at all. "sni=" stays an empty server name, a missing one becomes the
// link's host. An empty "flow" is left out, and a missing "fp" becomes "chrome". IPv6 hosts lose
// their brackets, and a UUID keeps the case of its letters. The types "tcp" and "raw" add no
// transport object.
INSTANTIATE_TEST_SUITE_P(
    Profiles, Builds,
    ::testing::Values(
        Golden{"VmessWsTls", kVmessWsTls,
               R"({"type":"vmess","tag":"remote","server":"sg1.example.net","server_port":8443,)"
               R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","security":"auto","alter_id":0,)"
               R"("tls":{"enabled":true,"server_name":"sni.example.net"},)"
               R"("transport":{"type":"ws","path":"/ray","headers":{"Host":"cdn.example.net"}}})"},
        Golden{"VmessGrpc",
               "vmess://"
               "eyJhZGQiOiIxLjIuMy40IiwicG9ydCI6NDQzLCJpZCI6ImI4MzEzODFkLTYzMjQtNGQ1My1hZDRmLThjZG"
               "E0OGIzMDgxMSIsImFpZCI6Miwic2N5IjoiYWVzLTEyOC1nY20iLCJuZXQiOiJncnBjIiwicGF0aCI6InN2"
               "YyIsInRscyI6InRscyJ9",
               R"({"type":"vmess","tag":"remote","server":"1.2.3.4","server_port":443,)"
               R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","security":"aes-128-gcm",)"
               R"("alter_id":2,"tls":{"enabled":true,"server_name":"1.2.3.4"},)"
               R"("transport":{"type":"grpc","service_name":"svc"}})"},
        // No "host", no "tls", no "scy", no "aid": the Host header still comes from the TLS name.
        Golden{"VmessWsWithoutHost",
               "vmess://"
               "eyJhZGQiOiJlZGdlLmV4YW1wbGUubmV0IiwicG9ydCI6ODAsImlkIjoiYjgzMTM4MWQtNjMyNC00ZDUzLW"
               "FkNGYtOGNkYTQ4YjMwODExIiwibmV0Ijoid3MiLCJzbmkiOiJmcm9udC5leGFtcGxlLm5ldCJ9",
               R"({"type":"vmess","tag":"remote","server":"edge.example.net","server_port":80,)"
               R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","security":"auto","alter_id":0,)"
               R"("transport":{"type":"ws","path":"/","headers":{"Host":"front.example.net"}}})"},
        Golden{
            "ShadowsocksOldForm",
            "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYTpzczp3b3JkQHNzLmV4YW1wbGUubmV0OjgzODg=#Tokyo",
            kShadowsocks},
        Golden{"ShadowsocksSip002Base64",
               "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYTpzczp3b3Jk@ss.example.net:8388/"
               "?outline=1#Tokyo",
               kShadowsocks},
        Golden{"ShadowsocksSip002PercentEncoded",
               "ss://chacha20-ietf-poly1305:pa%3Ass%3Aword@ss.example.net:8388#Tokyo",
               kShadowsocks},
        Golden{"ShadowsocksPasswordInUtf8", "ss://aes-128-gcm:%E1%80%99%3Apw@[2001:db8::1]:443",
               R"({"type":"shadowsocks","tag":"remote","server":"2001:db8::1","server_port":443,)"
               "\"method\":\"aes-128-gcm\",\"password\":\"\xe1\x80\x99:pw\"}"},
        Golden{"VlessTcpTls",
               "vless://B831381D-6324-4D53-AD4F-8CDA48B30811@vl.example.net:443?type=tcp&security="
               "tls&sni=tls.example.net&fp=firefox&flow=xtls-rprx-vision#name",
               R"({"type":"vless","tag":"remote","server":"vl.example.net","server_port":443,)"
               R"("uuid":"B831381D-6324-4D53-AD4F-8CDA48B30811","flow":"xtls-rprx-vision",)"
               R"("tls":{"enabled":true,"server_name":"tls.example.net",)"
               R"("utls":{"enabled":true,"fingerprint":"firefox"}}})"},
        Golden{"VlessWsWithEmptyHost",
               "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.net:8443?type=ws&security="
               "tls&path=%2Fws%3Fed%3D2048&host=&flow=",
               R"({"type":"vless","tag":"remote","server":"vl.example.net","server_port":8443,)"
               R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811",)"
               R"("transport":{"type":"ws","path":"/ws?ed=2048","headers":{"Host":""}},)"
               R"("tls":{"enabled":true,"server_name":"vl.example.net",)"
               R"("utls":{"enabled":true,"fingerprint":"chrome"}}})"},
        Golden{
            "VlessWsWithoutHost",
            "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.net:8443?type=ws&security="
            "tls",
            R"({"type":"vless","tag":"remote","server":"vl.example.net","server_port":8443,)"
            R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","transport":{"type":"ws","path":"/"},)"
            R"("tls":{"enabled":true,"server_name":"vl.example.net",)"
            R"("utls":{"enabled":true,"fingerprint":"chrome"}}})"},
        Golden{"VlessGrpcWithEmptySni",
               "vless://b831381d-6324-4d53-ad4f-8cda48b30811@[2001:db8::7]:443?type=grpc&"
               "serviceName=tun&security=tls&sni=&encryption=none",
               R"({"type":"vless","tag":"remote","server":"2001:db8::7","server_port":443,)"
               R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811",)"
               R"("transport":{"type":"grpc","service_name":"tun"},)"
               R"("tls":{"enabled":true,"server_name":"",)"
               R"("utls":{"enabled":true,"fingerprint":"chrome"}}})"},
        // Every Reality parameter; "type" given twice keeps its last value.
        Golden{
            "VlessReality",
            "vless://b831381d-6324-4d53-ad4f-8cda48b30811@re.example.net:443?type=grpc&security="
            "reality&pbk=Wq3_pk-Key&sid=ab12&sni=www.example.com&fp=safari&flow=xtls-rprx-vision&"
            "type=raw",
            R"({"type":"vless","tag":"remote","server":"re.example.net","server_port":443,)"
            R"("uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision",)"
            R"("tls":{"enabled":true,"server_name":"www.example.com",)"
            R"("utls":{"enabled":true,"fingerprint":"safari"},)"
            R"("reality":{"enabled":true,"public_key":"Wq3_pk-Key","short_id":"ab12"}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused link and the message it must give. An empty message is an expectation too: the test
// compares it like the others.
struct Refusal {
    const char* name;
    std::string profile;
    std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refuses : public ::testing::TestWithParam<Refusal> {};

// A link that is accepted reaches ADD_FAILURE, so it cannot pass unnoticed. An exception that is
// not a FormatError is not caught here and fails the test as well.
TEST_P(Refuses, WithAFormatErrorAndItsMessage) {
    try {
        remoteOutbound(GetParam().profile);
        ADD_FAILURE() << "accepted " << GetParam().profile;
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

const std::string kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
// Also the answer to a scheme that is none of the known ones: the trojan link below gets it, so
// such links end up with the VLESS checks.
const std::string kUnsupported = "Unsupported VLESS profile";
// Given when a Reality link passes the general checks but lacks its public key, or when its server
// name is missing or empty.
const std::string kIncomplete = "Incomplete Reality profile";

// Ports are tried on both sides of the valid range, 0 and 65536, for all three kinds of link.
// VLESS refusals carry a message, Shadowsocks and vmess refusals an empty one. A Shadowsocks
// plugin is refused both in the query and in the name after "#", while the unknown "outline=1" in
// the table of accepted links does no harm. For VLESS, a missing security is as bad as "none", and
// the UUID must have its hyphens in the right places.
INSTANTIATE_TEST_SUITE_P(
    Profiles, Refuses,
    ::testing::Values(
        Refusal{"RealityWithoutSni",
                "vless://" + kUuid + "@re.example.net:443?security=reality&pbk=Key", kIncomplete},
        Refusal{
            "RealityWithEmptySni",
            "vless://" + kUuid + "@re.example.net:443?security=reality&pbk=Key&sni=", kIncomplete},
        Refusal{"RealityWithoutKey",
                "vless://" + kUuid + "@re.example.net:443?security=reality&sni=a.com", kIncomplete},
        // The general checks come first.
        Refusal{"RealityWithForeignEncryption",
                "vless://" + kUuid + "@re.example.net:443?security=reality&encryption=aes",
                kUnsupported},
        Refusal{"UuidWithMisplacedHyphen",
                "vless://b831381d6-324-4d53-ad4f-8cda48b30811@h.net:443?security=tls",
                kUnsupported},
        Refusal{"UuidWithNonHexDigit",
                "vless://g831381d-6324-4d53-ad4f-8cda48b30811@h.net:443?security=tls",
                kUnsupported},
        Refusal{"UnknownTransport", "vless://" + kUuid + "@h.net:443?type=kcp&security=tls",
                kUnsupported},
        Refusal{"NoSecurity", "vless://" + kUuid + "@h.net:443?type=ws", kUnsupported},
        Refusal{"SecurityNone", "vless://" + kUuid + "@h.net:443?security=none", kUnsupported},
        Refusal{"ForeignEncryption", "vless://" + kUuid + "@h.net:443?security=tls&encryption=aes",
                kUnsupported},
        Refusal{"VlessPort0", "vless://" + kUuid + "@h.net:0?security=tls", kUnsupported},
        Refusal{"VlessPort65536", "vless://" + kUuid + "@h.net:65536?security=tls", kUnsupported},
        Refusal{"VlessWithoutPort", "vless://" + kUuid + "@h.net?security=tls", kUnsupported},
        Refusal{"VlessEmptyHost", "vless://" + kUuid + "@:443?security=tls", kUnsupported},
        Refusal{"OtherScheme", "trojan://" + kUuid + "@h.net:443?security=tls", kUnsupported},
        Refusal{"BrokenQueryEscape", "vless://" + kUuid + "@h.net:443?security=tls&path=%2",
                kUnsupported},
        Refusal{"PluginInQuery",
                "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYTpzczp3b3Jk@ss.example.net:8388/"
                "?plugin=obfs-local",
                ""},
        Refusal{"PluginInName", "ss://aes-128-gcm:pw@ss.example.net:8388#plugin=x", ""},
        Refusal{"ShadowsocksPort0", "ss://aes-128-gcm:pw@ss.example.net:0", ""},
        Refusal{"ShadowsocksPort65536", "ss://aes-128-gcm:pw@ss.example.net:65536", ""},
        Refusal{"ShadowsocksWithoutPort", "ss://aes-128-gcm:pw@ss.example.net", ""},
        Refusal{"ShadowsocksPasswordNotUtf8", "ss://aes-128-gcm:%FFpw@ss.example.net:8388", ""},
        Refusal{"ShadowsocksEmptyMethod", "ss://:pw@ss.example.net:8388", ""},
        Refusal{"ShadowsocksNotBase64", "ss://***@ss.example.net:8388", ""},
        Refusal{"ShadowsocksDecodesWithoutAt", "ss://YWVzLTEyOC1nY206cHc", ""},
        Refusal{"VmessNotAnObject", "vmess://WzFd", ""},
        // {"add":"a.net","port":443,"id":"x","x":[[[…]]]} with 65 levels of lists.
        Refusal{
            "VmessNestedDeeperThanAnyAnswer",
            "vmess://"
            "eyJhZGQiOiJhLm5ldCIsInBvcnQiOjQ0MywiaWQiOiJ4IiwieCI6W1tbW1tbW1tbW1tbW1tbW1tbW1tbW1"
            "tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tdXV1dXV1dXV1dXV"
            "1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXX0"
            "=",
            ""},
        Refusal{"VmessAddNotText", "vmess://eyJhZGQiOjUsInBvcnQiOjQ0MywiaWQiOiJ4In0=", ""},
        Refusal{"VmessIdNotText", "vmess://eyJhZGQiOiJhLm5ldCIsInBvcnQiOjQ0MywiaWQiOjd9", ""},
        Refusal{"VmessPort0", "vmess://eyJhZGQiOiJhLm5ldCIsInBvcnQiOjAsImlkIjoieCJ9", ""},
        Refusal{"VmessPort65536", "vmess://eyJhZGQiOiJhLm5ldCIsInBvcnQiOiI2NTUzNiIsImlkIjoieCJ9",
                ""},
        Refusal{"VmessDecimalPort",
                "vmess://eyJhZGQiOiJhLm5ldCIsInBvcnQiOjQ0My4wLCJpZCI6IngifQ==", ""},
        Refusal{"VmessUnknownNet",
                "vmess://eyJhZGQiOiJhLm5ldCIsInBvcnQiOjEsImlkIjoieCIsIm5ldCI6ImtjcCJ9", ""},
        Refusal{"VmessUnknownTls",
                "vmess://eyJhZGQiOiJhLm5ldCIsInBvcnQiOjEsImlkIjoieCIsInRscyI6Inh0bHMifQ==", ""},
        Refusal{"VmessNotJson", "vmess://eyJhZGQiOg==", ""},
        Refusal{"VmessNotUtf8", "vmess://eyJhZGQiOiL/IiwicG9ydCI6MSwiaWQiOiJ4In0=", ""},
        Refusal{"VmessNotBase64", "vmess://e30*", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a cipher or an alter id the entry gets "auto" and 0, and without transport and TLS
// settings both objects are left out. The id "x" passes as it stands: the UUID form that VLESS
// links need is not asked of vmess links.
TEST(RemoteOutbound, VmessReadsAPortGivenAsTextAndDefaultsWhatIsMissing) {
    // {"add":"a.net","port":443,"id":"x"} in URL-safe base64 with its padding left off.
    const auto outbound = remoteOutbound("vmess://eyJhZGQiOiJhLm5ldCIsInBvcnQiOjQ0MywiaWQiOiJ4In0");
    EXPECT_EQ(outbound.dump(),
              R"({"type":"vmess","tag":"remote","server":"a.net","server_port":443,"uuid":"x",)"
              R"("security":"auto","alter_id":0})");
}

}  // namespace
}  // namespace vamu::tunnel
