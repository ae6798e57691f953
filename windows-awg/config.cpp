/*
 * Turns the helper's standard input into a checked configuration. readLimited bounds the bytes,
 * decodeConfig checks JSON types and fills the struct, and validateConfig then checks the ranges.
 * Decoding accepts absent members and leaves their defaults, so a decoded configuration must not
 * be used before it has been validated.
 */
#include "windows-awg/config.h"

#include <sodium.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vamu::awg {
namespace {

using nlohmann::json;

std::string lower(std::string s) {
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may give.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::int64_t integer(const json& v, const char* name) {
    // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
    // too, so this test comes first. Otherwise 9223372036854775808, one above INT64_MAX, would
    // turn negative instead of being refused. A number written 1420.0 is a float and fails both
    // tests.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            throw ConfigError(std::string(name) + " out of range");
        }
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    throw ConfigError(std::string(name) + " is not an integer");
}

std::string text(const json& v, const char* name) {
    if (!v.is_string()) {
        throw ConfigError(std::string(name) + " is not a string");
    }
    return v.get<std::string>();
}

}  // namespace

HelperConfig::~HelperConfig() {
    sodium_memzero(password.data(), password.size());
    sodium_memzero(settings.data(), settings.size());
}

std::string readLimited(std::istream& in) {
    std::string data(kConfigLimit, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // Cuts the buffer to what was read. Input beyond the limit is dropped, so a value that does
    // not end within it fails later as incomplete JSON.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

HelperConfig decodeConfig(const std::string& input) {
    json doc;
    try {
        // Stream extraction stops after the first complete value; what follows is ignored.
        std::istringstream stream(input);
        stream >> doc;
    } catch (const json::exception&) {
        throw ConfigError("standard input holds no complete JSON value");
    }
    if (!doc.is_object()) {
        throw ConfigError("configuration is not an object");
    }
    HelperConfig c;
    for (const auto& [key, value] : doc.items()) {
        // Null counts as absent: a null port stays 0, which validateConfig refuses.
        if (value.is_null()) {
            continue;
        }
        // Keys that differ only in case reach the same field, and the last one visited wins. The
        // object is sorted by key, so with both "Port" and "port" given, the value of "port"
        // stays.
        const std::string name = lower(key);
        if (name == "addresses") {
            if (!value.is_array()) {
                throw ConfigError("Addresses is not an array");
            }
            // A second spelling of the key replaces the earlier list instead of adding to it.
            c.addresses.clear();
            for (const json& entry : value) {
                asio::error_code ec;
                auto address = asio::ip::make_address(text(entry, "Addresses entry"), ec);
                if (ec) {
                    throw ConfigError("Addresses entry is not an address");
                }
                c.addresses.push_back(address);
            }
        } else if (name == "mtu") {
            c.mtu = integer(value, "MTU");
        } else if (name == "port") {
            c.port = integer(value, "Port");
        } else if (name == "settings") {
            c.settings = text(value, "Settings");
        } else if (name == "password") {
            c.password = text(value, "Password");
        }
    }
    return c;
}

void validateConfig(const HelperConfig& c) {
    if (c.password.size() < 24) {
        throw ConfigError("Password shorter than 24 bytes");
    }
    // SOCKS5 carries the password with a one-byte length: a longer one could never be offered.
    if (c.password.size() > 255) {
        throw ConfigError("Password longer than 255 bytes");
    }
    if (c.port < 1024) {
        throw ConfigError("Port below 1024");
    }
    if (c.addresses.empty()) {
        throw ConfigError("Addresses is empty");
    }
    if (c.mtu < 576 || c.mtu > 9000) {
        throw ConfigError("MTU outside 576 to 9000");
    }
}

}  // namespace vamu::awg
