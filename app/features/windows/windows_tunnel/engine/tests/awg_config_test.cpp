// AmneziaWG configurations into vamu-awg's settings text and document, compared as exact text.

#include "app/features/windows/windows_tunnel/engine/awg_config.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

// A configuration states its keys in base64 and the settings text states them in hex, so each pair
// here is one key in both spellings. A key of 32 bytes takes 44 base64 characters, the last of
// them "=", and 64 hex digits.
const std::string kPrivate = "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=";
const std::string kPrivateHex = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";
const std::string kPublic = "4OHi4+Tl5ufo6err7O3u7/Dx8vP09fb3+Pn6+/z9/v8=";
const std::string kPublicHex = "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
const std::string kPreshared = "q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s=";
const std::string kPresharedHex =
    "abababababababababababababababababababababababababababababababab";
// Its hex spelling stands directly in the one case that uses this key.
const std::string kHeaderKey = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8=";

// Ends with a newline and without a peer, so a case can append more interface lines before kPeer.
// It states no MTU, so the cases built on it expect the 1280 that Case defaults to.
const std::string kInterface =
    "[Interface]\nPrivateKey = " + kPrivate + "\nAddress = 10.8.0.2/32\nDNS = 1.1.1.1\n";
const std::string kPeer = "[Peer]\nPublicKey = " + kPublic +
                          "\nAllowedIPs = 0.0.0.0/0\nEndpoint = vpn.example.net:51820\n";

// When `settings` is empty the case has to end in a FormatError, and the remaining expectations
// are not used.
struct Case {
    const char* name;
    std::string text;
    std::string settings;   // empty: refused
    std::string addresses;  // the document's "Addresses", as JSON
    int mtu = 1280;
    bool ipv4Only = true;
};

std::vector<Case> cases() {
    return {
        {"one Interface and one Peer, CRLF, device keys before the peer",
         "[Interface]\r\nPrivateKey = " + kPrivate +
             "\r\nAddress = 10.8.0.2/32\r\nMTU = 1420\r\nJc = 4\r\nJmin = 40\r\nJmax = 70\r\n"
             "S1 = 15\r\nH4 = 400\r\nH1 = 100\r\nI1 = <b 0xc0ffee>\r\n\r\n[Peer]\r\nPublicKey = " +
             kPublic + "\r\nPresharedKey = " + kPreshared +
             "\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\nEndpoint = 198.51.100.7:51820\r\n"
             "PersistentKeepalive = 25\r\n",
         "private_key=" + kPrivateHex +
             "\njc=4\njmin=40\njmax=70\ns1=15\nh1=100\nh4=400\ni1=<b 0xc0ffee>\npublic_key=" +
             kPublicHex + "\npreshared_key=" + kPresharedHex +
             "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\nallowed_ip=::/0\n"
             "persistent_keepalive_interval=25\n\n",
         R"(["10.8.0.2"])", 1420, true},
        {"two Peer sections repeat PublicKey", kInterface + kPeer + kPeer, "", "", 1280, true},
        {"Yes becomes true, 0 stays 0, and this project's keys in their order",
         kInterface +
             "DisableCookies = 0\nRandomTrailers = Yes\nRekeyTimeout = 3\n"
             "ContentPaddingAddition = 64\nHeaderProtectionKey = " +
             kHeaderKey + "\n" + kPeer,
         "private_key=" + kPrivateHex +
             "\ncontent_padding_addition=64\nrekey_timeout=3\nrandom_trailers=true\n"
             "disable_cookies=0\nheader_protection_key="
             "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f\npublic_key=" +
             kPublicHex + "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\n\n",
         R"(["10.8.0.2"])", 1280, true},
        {"a # line holding a key is skipped, a # after a value is kept, CR alone ends lines",
         "[Interface]\r#PrivateKey = " + kPublic + "\r  # Jc = 9\rPrivateKey = " + kPrivate +
             "\rAddress = 10.8.0.2/32\rI2 = <r 4>#tail\r" + kPeer,
         "private_key=" + kPrivateHex + "\ni2=<r 4>#tail\npublic_key=" + kPublicHex +
             "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\n\n",
         R"(["10.8.0.2"])", 1280, true},
        {"dual-stack addresses keep IPv6",
         "[Interface]\nPrivateKey = " + kPrivate + "\nAddress = 10.8.0.2/24 , fd00:8::2/128\n" +
             kPeer,
         "private_key=" + kPrivateHex + "\npublic_key=" + kPublicHex +
             "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\n\n",
         R"(["10.8.0.2","fd00:8::2"])", 1280, false},
        {"a 31-byte private key",
         "PrivateKey = AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\nAddress = 10.8.0.2/32\n" +
             kPeer,
         "", "", 1280, true},
        {"a 33-byte private key",
         "PrivateKey = AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\nAddress = 10.8.0.2/32\n" +
             kPeer,
         "", "", 1280, true},
        {"a 31-byte preshared key",
         kInterface + kPeer +
             "PresharedKey = "
             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\n",
         "", "", 1280, true},
        {"no AllowedIPs",
         kInterface + "[Peer]\nPublicKey = " + kPublic + "\nEndpoint = 198.51.100.7:51820\n", "",
         "", 1280, true},
    };
}

// Parsing, settings and document share one try block, so a FormatError from any of the three steps
// counts as the refusal. Another kind of exception is not caught here and fails the test.
TEST(AwgConfig, SettingsTextAndDocumentForEachConfiguration) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Declared outside the try block because the comparison of the settings text comes after
        // it.
        std::string settings;
        try {
            const AwgConfig config = parseAwgConfig(c.text);
            settings = awgSettings(config, "198.51.100.7", awgEndpoint(config).port);
            const auto document =
                awgInput(config, 40100, "password-of-this-start-32-chars", settings);
            // Comparing the dumped text makes key order part of the expectation, which comparing
            // parsed values might not show. The settings go through dump() as well, so that their
            // newlines are escaped as they are inside the document.
            EXPECT_EQ(
                document.dump(),
                R"({"Addresses":)" + c.addresses + R"(,"MTU":)" + std::to_string(c.mtu) +
                    R"(,"Port":40100,"Password":"password-of-this-start-32-chars","Settings":)" +
                    nlohmann::ordered_json(settings).dump() + "}");
            EXPECT_EQ(awgIPv4Only(config), c.ipv4Only);
        } catch (const FormatError&) {
            // A refused case has nothing left to compare. If a case that should be refused gets
            // through instead, its settings text is compared with the empty string below and fails
            // there.
            EXPECT_TRUE(c.settings.empty()) << "refused";
            continue;
        }
        EXPECT_EQ(settings, c.settings);
    }
}

// A lone Endpoint line without a section header parses, so completeness is not the parser's
// concern. The refused texts cover a missing port, a colon with nothing after it, a port above
// 65535 and no Endpoint at all.
TEST(AwgConfig, EndpointNeedsAStatedPort) {
    EXPECT_EQ(awgEndpoint(parseAwgConfig("Endpoint = vpn.example.net:51820")).host,
              "vpn.example.net");
    // The colons inside the brackets belong to the IPv6 address; only the one after "]" introduces
    // the port.
    EXPECT_EQ(awgEndpoint(parseAwgConfig("Endpoint = [2001:db8::1]:443")).port, 443);
    for (const char* text : {"Endpoint = vpn.example.net", "Endpoint = vpn.example.net:",
                             "Endpoint = vpn.example.net:70000", "Address = 10.0.0.2/32"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(awgEndpoint(parseAwgConfig(text)), FormatError);
    }
}

// The settings text is a mere placeholder, as the outcome depends on Address and MTU alone.
// "1400b" shows that the whole value has to be a number: reading just the leading digits would
// accept it as 1400.
TEST(AwgConfig, TheDocumentNeedsAnAddressAndADecimalMtu) {
    const std::string settings = "private_key=00\n\n";
    EXPECT_THROW(awgInput(parseAwgConfig("MTU = 1280"), 40100, "p", settings), FormatError);
    EXPECT_THROW(
        awgInput(parseAwgConfig("Address = 10.0.0.2/32\nMTU = 1400b"), 40100, "p", settings),
        FormatError);
    // Comparing with an integer also proves that the MTU is written as a JSON number, since the
    // string "1400" would not be equal.
    EXPECT_EQ(
        awgInput(parseAwgConfig("Address = 10.0.0.2/32\nMTU = 1400"), 40100, "p", settings)["MTU"],
        1400);
}

// The words are converted for the two switch keys but not for Jc, which keeps "yes". A numeric
// value such as "1" stays as written even for a switch.
TEST(AwgConfig, OnOffAndNoBecomeBooleansOtherValuesStay) {
    const AwgConfig config = parseAwgConfig("RandomTrailers = ON\nDisableCookies = no\nJc = yes");
    EXPECT_EQ(config.at("RandomTrailers"), "true");
    EXPECT_EQ(config.at("DisableCookies"), "false");
    EXPECT_EQ(config.at("Jc"), "yes");
    EXPECT_EQ(parseAwgConfig("RandomTrailers = 1").at("RandomTrailers"), "1");
}

}  // namespace
}  // namespace vamu::tunnel
