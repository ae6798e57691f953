/*
 * Splits a share link into its parts by cutting from the outside in: scheme, fragment, query,
 * path, user info, then host and port. The order matters, since each cut removes text whose
 * characters could be mistaken for a later separator. Only the query is percent-decoded. An empty
 * host or a missing port is no failure here.
 */
#include "app/features/windows/windows_tunnel/engine/profile_uri.h"

#include <algorithm>
#include <cctype>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/profile_text.h"

namespace vamu::tunnel {
namespace {

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Splits before decoding, so an escaped "%26" or "%3D" stays part of its key or value. On false,
// `query` may already hold the earlier pairs.
bool decodeQuery(std::string_view text, std::map<std::string, std::string>& query) {
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view item = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // Stray separators, as in "a=1&&b=2", are skipped.
        if (item.empty()) {
            continue;
        }
        // Only the first "=" splits: "a=b=c" gives "b=c" for "a", and a bare "flag" gets an empty
        // value.
        const std::size_t eq = item.find('=');
        try {
            std::string key = percentDecode(item.substr(0, eq));
            std::string value =
                eq == std::string_view::npos ? std::string() : percentDecode(item.substr(eq + 1));
            if (!isUtf8(key) || !isUtf8(value)) {
                return false;
            }
            query[std::move(key)] = std::move(value);
        } catch (const FormatError&) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ProfileUri> parseProfileUri(std::string_view text) {
    ProfileUri uri;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::all_of(text.begin(), text.begin() + colon, isSchemeChar)) {
        return std::nullopt;
    }
    uri.scheme = std::string(text.substr(0, colon));
    std::transform(uri.scheme.begin(), uri.scheme.end(), uri.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return std::nullopt;
    }
    rest.remove_prefix(2);

    // Cut before the query is looked for, so a "?" inside the fragment does not start one.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        if (!decodeQuery(rest.substr(question + 1), uri.query)) {
            return std::nullopt;
        }
        rest = rest.substr(0, question);
    }
    // Whatever follows the first "/" is dropped; the result has no place for a path.
    std::string_view authority = rest.substr(0, rest.find('/'));

    // The last "@" separates, so user info may itself contain one.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        uri.userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }

    std::string_view portText;
    bool hasPort = false;
    // Brackets are handled apart because the colons of an IPv6 literal would be taken for the
    // port's. After "]" only a colon or the end may follow.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        uri.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        const std::size_t portColon = authority.rfind(':');
        uri.host = std::string(authority.substr(0, portColon));
        if (portColon != std::string_view::npos) {
            hasPort = true;
            portText = authority.substr(portColon + 1);
        }
    }
    // Catches brackets the branch above did not consume, as in "a[b]:443".
    if (uri.host.find_first_of("[]@") != std::string::npos) {
        return std::nullopt;
    }
    // "host:" with nothing after the colon counts as having no port.
    if (hasPort && !portText.empty()) {
        // Digits only; a port too long for any range check is refused by the caller's check.
        if (!std::all_of(portText.begin(), portText.end(),
                         [](unsigned char c) { return std::isdigit(c); })) {
            return std::nullopt;
        }
        long long port = 0;
        // Digits beyond 64 bits, such as twenty nines, give port 0 and not nullopt, so the URI
        // still parses.
        uri.port = parseDecimal(portText, port) ? port : 0;
    }
    return uri;
}

}  // namespace vamu::tunnel
