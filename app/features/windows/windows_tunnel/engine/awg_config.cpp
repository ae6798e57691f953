/*
 * Reads an AmneziaWG configuration into a flat map and writes from it what the helper is given.
 * parseAwgConfig() comes first; awgEndpoint() then yields the host and port, awgSettings() needs
 * that endpoint as an IPv4 address, and awgInput() wraps the finished settings text in the JSON
 * document. Keys are looked up in their exact spelling, and required() turns a missing one into a
 * FormatError. Nothing is kept between calls.
 */
#include "app/features/windows/windows_tunnel/engine/awg_config.h"

#include <array>
#include <cctype>
#include <climits>
#include <vector>

#include "app/core/errors/failure.h"
#include "app/core/utils/hex.h"
#include "app/features/windows/windows_tunnel/engine/profile_text.h"
#include "app/features/windows/windows_tunnel/engine/profile_uri.h"

namespace vamu::tunnel {
namespace {

// AmneziaWG's device keys and this project's own, in the order the device is given them.
constexpr std::array<std::string_view, 24> kPassThrough = {"Jc",
                                                           "Jmin",
                                                           "Jmax",
                                                           "S1",
                                                           "S2",
                                                           "S3",
                                                           "S4",
                                                           "H1",
                                                           "H2",
                                                           "H3",
                                                           "H4",
                                                           "I1",
                                                           "I2",
                                                           "I3",
                                                           "I4",
                                                           "I5",
                                                           "ContentPaddingAddition",
                                                           "RekeyAfterTime",
                                                           "RekeyTimeout",
                                                           "RejectAfterTime",
                                                           "KeepaliveTimeout",
                                                           "MaxHandshakeAttempts",
                                                           "RandomTrailers",
                                                           "DisableCookies"};

// Strips spaces and tabs only, since lines() has already removed the line ends. The result is a
// view into `text`; blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The views point into `text`, which must outlive them. Text that ends in a line feed gives one
// more, empty line, which the parser skips for want of a "=".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            out.push_back(text.substr(start, i - start));
            // "\r\n" is one line end: without this step "a\r\nb" would give an empty line between
            // "a" and "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

std::vector<std::string> entries(std::string_view list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // After the last comma `comma` is npos, and substr() cuts the oversized count down to the
        // rest of the text.
        out.emplace_back(trimmed(list.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            return out;
        }
        start = comma + 1;
    }
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// "ContentPaddingAddition" -> "content_padding_addition".
std::string settingsKey(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        // Only capitals after the first character get an underscore, so "Jmin" becomes "jmin" and
        // "S1" becomes "s1".
        if (i > 0 && std::isupper(c)) {
            out += '_';
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// The pointer leads into `config` and is valid as long as the entry stays there.
const std::string* find(const AwgConfig& config, const std::string& key) {
    const auto it = config.find(key);
    return it == config.end() ? nullptr : &it->second;
}

const std::string& required(const AwgConfig& config, const std::string& key) {
    const std::string* value = find(config, key);
    if (!value) {
        throw FormatError("AmneziaWG configuration without " + key);
    }
    return *value;
}

// A 32-byte key in base64 as lower-case hexadecimal.
std::string keyHex(const std::string& base64, const char* name) {
    const std::string bytes = lenientBase64(base64);
    // Base64 of the wrong length is caught here, before a short or long key reaches the device.
    if (bytes.size() != 32) {
        throw FormatError(std::string(name) + " is not 32 bytes");
    }
    return lowerHex(bytes);
}

}  // namespace

AwgConfig parseAwgConfig(std::string_view text) {
    AwgConfig config;
    for (const std::string_view line : lines(text)) {
        // Section headers such as "[Peer]" drop out here because they hold no "=". The split is at
        // the first "=", so the padding at the end of a base64 key stays in the value.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0 || trimmed(line).substr(0, 1) == "#") {
            continue;
        }
        std::string key(trimmed(line.substr(0, eq)));
        std::string value(trimmed(line.substr(eq + 1)));
        // emplace() refuses a key that is already there. As sections are not told apart, a second
        // peer would otherwise mix its values with the first one's.
        if (!config.emplace(std::move(key), std::move(value)).second) {
            throw FormatError("AmneziaWG configuration repeats a key");
        }
    }
    // Only these two switches are rewritten; a value other than the four words stays as it was
    // sent.
    for (const char* key : {"RandomTrailers", "DisableCookies"}) {
        const auto it = config.find(key);
        if (it == config.end()) {
            continue;
        }
        const std::string value = lower(it->second);
        if (value == "on" || value == "yes") {
            it->second = "true";
        } else if (value == "off" || value == "no") {
            it->second = "false";
        }
    }
    return config;
}

AwgEndpoint awgEndpoint(const AwgConfig& config) {
    const auto uri = parseProfileUri("udp://" + required(config, "Endpoint"));
    if (!uri || uri->host.empty() || !uri->port || *uri->port < 1 || *uri->port > 65535) {
        throw FormatError("AmneziaWG endpoint without a host and port");
    }
    return AwgEndpoint{uri->host, static_cast<int>(*uri->port)};
}

// The order of the lines matters: device keys must come before "public_key=", which opens the
// peer, and the lines after it belong to that peer.
std::string awgSettings(const AwgConfig& config, const std::string& endpointIPv4, int port) {
    std::vector<std::string> out;
    out.push_back("private_key=" + keyHex(required(config, "PrivateKey"), "PrivateKey"));
    for (const std::string_view key : kPassThrough) {
        // An absent key writes no line, and values pass as parsed, without a check here.
        if (const std::string* value = find(config, std::string(key))) {
            out.push_back(settingsKey(key) + "=" + *value);
        }
    }
    // Kept out of kPassThrough because its value has to be turned from base64 into hexadecimal.
    if (const std::string* key = find(config, "HeaderProtectionKey")) {
        out.push_back("header_protection_key=" + keyHex(*key, "HeaderProtectionKey"));
    }
    out.push_back("public_key=" + keyHex(required(config, "PublicKey"), "PublicKey"));
    if (const std::string* key = find(config, "PresharedKey")) {
        out.push_back("preshared_key=" + keyHex(*key, "PresharedKey"));
    }
    out.push_back("endpoint=" + endpointIPv4 + ":" + std::to_string(port));
    for (const std::string& allowed : entries(required(config, "AllowedIPs"))) {
        out.push_back("allowed_ip=" + allowed);
    }
    if (const std::string* keepalive = find(config, "PersistentKeepalive")) {
        out.push_back("persistent_keepalive_interval=" + *keepalive);
    }
    std::string text;
    for (const std::string& line : out) {
        text += line;
        text += '\n';
    }
    // The last line's feed and one more: the blank line that ends a set operation.
    text += '\n';
    return text;
}

nlohmann::ordered_json awgInput(const AwgConfig& config, int port, const std::string& password,
                                const std::string& settings) {
    nlohmann::ordered_json addresses = nlohmann::ordered_json::array();
    for (const std::string& entry : entries(required(config, "Address"))) {
        addresses.push_back(entry.substr(0, entry.find('/')));
    }
    long long mtu = 1280;
    if (const std::string* text = find(config, "MTU")) {
        // Read as long long and checked against the range of int, so that the cast below cannot
        // change the value.
        if (!parseDecimal(*text, mtu) || mtu < INT_MIN || mtu > INT_MAX) {
            throw FormatError("AmneziaWG MTU is not a decimal integer");
        }
    }
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["Addresses"] = std::move(addresses);
    document["MTU"] = static_cast<int>(mtu);
    document["Port"] = port;
    document["Password"] = password;
    document["Settings"] = settings;
    return document;
}

// A colon is the test, as every IPv6 address has one and IPv4 addresses and prefixes do not.
// Without an "Address" the answer is false.
bool awgIPv4Only(const AwgConfig& config) {
    const std::string* address = find(config, "Address");
    return address && address->find(':') == std::string::npos;
}

}  // namespace vamu::tunnel
