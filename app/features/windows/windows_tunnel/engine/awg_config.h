#pragma once
// AmneziaWG configurations as the service sends them (the INI-like form of WireGuard
// configuration files with AmneziaWG's extra keys), and what vamu-awg is given for one: the
// settings text for its device and its standard-input document. All of it is pure; resolving
// the endpoint and starting the helper are RealityBridge's.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vamu::tunnel {

// Every key of every section in one map: section headers carry no meaning.
using AwgConfig = std::map<std::string, std::string>;

// Lines end at "\n", "\r\n" or "\r"; a line without "=" (or starting with it) or whose text
// starts with "#" is skipped; keys and values are trimmed. A key given twice (two Peer sections,
// say) is a FormatError. "RandomTrailers" and "DisableCookies" read yes/on as "true" and no/off
// as "false" in any letter case.
AwgConfig parseAwgConfig(std::string_view text);

struct AwgEndpoint {
    std::string host;
    int port = 0;
};

// "Endpoint" read as the authority of a "udp://" URI; it must state its port. FormatError
// otherwise, and when there is no "Endpoint".
AwgEndpoint awgEndpoint(const AwgConfig& config);

// The device's settings text, keys hexadecimal in lower case: the private key and AmneziaWG's
// device keys, then the one peer from "public_key=" on, with the endpoint at `endpointIPv4`
// and a blank line at the end. FormatError for a key that is not 32 bytes of base64, or when
// "PrivateKey", "PublicKey" or "AllowedIPs" is missing.
std::string awgSettings(const AwgConfig& config, const std::string& endpointIPv4, int port);

// vamu-awg's standard-input document: "Addresses", "MTU" (1280 when not given), "Port",
// "Password", "Settings". FormatError without "Address" or with an "MTU" that is not a decimal
// integer.
nlohmann::ordered_json awgInput(const AwgConfig& config, int port, const std::string& password,
                                const std::string& settings);

// True when "Address" holds no IPv6 address: the tunnel then carries IPv4 only.
bool awgIPv4Only(const AwgConfig& config);

}  // namespace vamu::tunnel
