// The settings text and the helper's input document, with the exit codes they lead to.
#include "windows-awg/settings.h"

#include <gtest/gtest.h>

#include "windows-awg/config.h"
#include "windows-awg/exit_codes.h"

namespace vamu::awg {
namespace {

// 64 hex digits make a key of 32 bytes.
const std::string kKey(64, 'a');

// Gives 0 for settings that parse and otherwise the exit code found from the error's text. The
// wording of a SettingsError therefore decides the code: rewording a message can change what the
// process returns.
int codeFor(const std::string& settings) {
    try {
        parseSettings(settings);
        return 0;
    } catch (const SettingsError& e) {
        return exitCodeForSettingsError(e.what());
    }
}

// The keys up to public_key belong to the device, and public_key opens a peer to which the
// following keys belong.
TEST(Settings, ReadsDeviceThenPeerKeys) {
    const DeviceSettings s =
        parseSettings("private_key=" + kKey +
                      "\njc=4\njmin=10\njmax=50\ns1=20\nh1=5-9\ni1=<b 0x01>\n"
                      "rekey_after_time=60\ndisable_cookies=true\npublic_key=" +
                      std::string(64, 'b') + "\npreshared_key=" + std::string(64, 'c') +
                      "\nendpoint=203.0.113.9:51820\nallowed_ip=0.0.0.0/0\nallowed_ip=::/0\n"
                      "persistent_keepalive_interval=25\n\n");
    ASSERT_TRUE(s.privateKey);
    EXPECT_EQ(s.obfuscation.junkCount, 4u);
    // Index 0 holds s1 and, in the same way, headers[0] holds h1.
    EXPECT_EQ(s.obfuscation.padding[0], 20u);
    EXPECT_EQ(s.obfuscation.headers[0].low, 5u);
    EXPECT_EQ(s.obfuscation.headers[0].high, 9u);
    // h2 is not in the text, so the second message type keeps its standard header value of 2.
    EXPECT_EQ(s.obfuscation.headers[1].low, 2u);
    EXPECT_EQ(s.timers.rekeyAfterTime, std::chrono::seconds(60));
    EXPECT_TRUE(s.disableCookies);
    ASSERT_EQ(s.peers.size(), 1u);
    EXPECT_EQ(s.peers[0].endpoint->port(), 51820);
    // A repeated allowed_ip adds a range and does not replace the one before.
    EXPECT_EQ(s.peers[0].allowedIps.size(), 2u);
    EXPECT_EQ(s.peers[0].persistentKeepalive, 25u);
    EXPECT_EQ(s.peers[0].presharedKey[0], 0xcc);
}

// A zero means the same as leaving the key out: h1 stays at the standard 1, the rekey timeout at 5
// seconds and the attempts at 18.
TEST(Settings, ZeroAndAbsentKeepTheStandard) {
    const DeviceSettings s = parseSettings("private_key=" + kKey +
                                           "\nh1=0\nrekey_timeout=0\nmax_handshake_attempts=0\n"
                                           "header_protection_key=" +
                                           std::string(64, '0') + "\n");
    EXPECT_EQ(s.obfuscation.headers[0].low, 1u);
    EXPECT_EQ(s.timers.rekeyTimeout, std::chrono::seconds(5));
    EXPECT_EQ(s.timers.maxHandshakeAttempts, 18u);
    EXPECT_FALSE(s.obfuscation.headerProtectionKey);
}

struct Refusal {
    std::string text;
    int code;
};

TEST(Settings, RefusalsMapToTheirExitCodes) {
    // Most cases begin with a valid key, so that the refusal comes from the line under test and
    // not from the private key.
    const std::string pk = "private_key=" + kKey + "\n";
    const std::string peer = "public_key=" + std::string(64, 'b') + "\n";
    // Some cases refuse a combination of values that are fine by themselves. With h1=10-20, h2=15
    // falls inside the first range. With s1=0 and s2=56, a padded response has 92 + 56 = 148
    // bytes, the same as an initiation. A device key such as jc after a public_key counts as
    // unknown, and the same peer given twice counts as a bad public key.
    const std::vector<Refusal> cases = {
        {"private_key=123\n", 10},
        {pk + "public_key=xyz\n", 11},
        {pk + peer + "allowed_ip=10.0.0.300/8\n", 12},
        {pk + "s3=5000\n", 13},
        {pk + "content_padding_addition=99999\n", 13},
        {pk + "h2=9-3\n", 14},
        {pk + "h1=10-20\nh2=15\n", 14},
        {pk + "header_protection_key=zz\n", 14},
        {pk + "jc=500\n", 15},
        {pk + "jmin=50\njmax=10\n", 15},
        {pk + "random_trailers=maybe\n", 16},
        {pk + "disable_cookies=2\n", 17},
        {pk + peer + "endpoint=nowhere\n", 18},
        {pk + "keepalive_timeout=-1\n", 19},
        {pk + "rekey_after_time=200\nreject_after_time=100\n", 19},
        {pk + "max_handshake_attempts=x\n", 20},
        {pk + "s1=2000\n", 21},
        {pk + "s2=2000\n", 22},
        {pk + "s1=0\ns2=56\n", 21},
        {pk + "i1=<zz>\n", 23},
        {pk + "i3=<zz>\n", 4},
        {pk + "colour=blue\n", 24},
        {pk + peer + "jc=1\n", 24},
        {pk + "no equals sign\n", 25},
        {pk + peer + peer, 11},
    };
    for (const Refusal& c : cases) {
        EXPECT_EQ(codeFor(c.text), c.code) << c.text;
    }
}

// A message can contain several keywords: "cannot parse: unknown" gives 24, the code for unknown,
// although parse stands first in the text. Text without a known keyword falls back to 4.
TEST(ExitCodes, FirstKeywordInTableOrderWins) {
    EXPECT_EQ(exitCodeForSettingsError("invalid private key"), 10);
    EXPECT_EQ(exitCodeForSettingsError("public key invalid"), 11);
    EXPECT_EQ(exitCodeForSettingsError("cannot parse: unknown"), 24);
    EXPECT_EQ(exitCodeForSettingsError("Private"), 4);
    EXPECT_EQ(exitCodeForSettingsError("something else"), 4);
}

// Also pins what is tolerated: the unknown member Extra is skipped, a null leaves the earlier
// value of settings at "x", and bytes after the closing brace are ignored.
TEST(Config, DecodesMembersWithoutRegardToCase) {
    const HelperConfig c =
        decodeConfig(R"({"addresses":["10.8.0.2","fd00::2"],"mtu":1280,"PORT":2000,"settings":"x",)"
                     R"("password":"p","Extra":true,"Settings":null} trailing bytes)");
    EXPECT_EQ(c.addresses.size(), 2u);
    EXPECT_EQ(c.mtu, 1280);
    EXPECT_EQ(c.port, 2000);
    EXPECT_EQ(c.settings, "x");
    EXPECT_EQ(c.password, "p");
}

// Covers blank input, JSON that is no object, members of the wrong type, a fractional number, an
// address octet above 255 and an object that is never closed. All of them must end in ConfigError
// and no other exception.
TEST(Config, RefusesWhatIsNotTheDocument) {
    for (const char* bad : {"", "   ", "[]", "42", R"({"MTU":"1280"})", R"({"MTU":1280.5})",
                            R"({"Addresses":"10.0.0.1"})", R"({"Addresses":["10.0.0.256"]})",
                            R"({"Addresses":[7]})", R"({"Password":1})", R"({"Port":1)"}) {
        EXPECT_THROW(decodeConfig(bad), ConfigError) << bad;
    }
}

// The first configuration is valid throughout and later steps change only the MTU, so each result
// is due to the MTU alone. Both ends of the range are allowed: 576 and 9000 pass, 575 and 9001
// throw.
TEST(Config, ValidatesInOrder) {
    HelperConfig c;
    c.password = std::string(24, 'p');
    c.port = 1024;
    c.addresses.push_back(asio::ip::make_address("10.0.0.2"));
    c.mtu = 576;
    EXPECT_NO_THROW(validateConfig(c));
    c.mtu = 9000;
    EXPECT_NO_THROW(validateConfig(c));
    c.mtu = 9001;
    EXPECT_THROW(validateConfig(c), ConfigError);
    c.mtu = 575;
    EXPECT_THROW(validateConfig(c), ConfigError);
}

}  // namespace
}  // namespace vamu::awg
