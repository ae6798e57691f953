#pragma once
// The parts of a share-link URI ("scheme://userinfo@host:port/path?query#fragment") that the
// profile parsers read. This is deliberately narrower than a general URL parser: it never
// normalises, resolves or guesses, so what the service wrote is what the engine gets.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vamu::tunnel {

struct ProfileUri {
    std::string scheme;             // lower case
    std::string userInfo;           // as written, not decoded
    std::string host;               // as written; an IPv6 literal without its brackets
    std::optional<long long> port;  // only when the URI states one
    // Percent-decoded query parameters; a key given twice keeps its last value.
    std::map<std::string, std::string> query;
};

// Parses `text`; std::nullopt when it is not of that shape (no "//" authority, a port that is
// not digits, a broken percent-escape in the query, query text that is not UTF-8).
std::optional<ProfileUri> parseProfileUri(std::string_view text);

}  // namespace vamu::tunnel
