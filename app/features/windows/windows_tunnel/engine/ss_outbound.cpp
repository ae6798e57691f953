// The Shadowsocks share link: SIP002 ("ss://" base64-or-percent-encoded "method:password", "@",
// host and port) and the older form with all of that in one base64 block.

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/profile_text.h"
#include "app/features/windows/windows_tunnel/engine/profile_uri.h"
#include "app/features/windows/windows_tunnel/engine/remote_outbound.h"

namespace vamu::tunnel {

nlohmann::ordered_json ssOutbound(std::string_view profile) {
    constexpr std::string_view prefix = "ss://";
    // Plugins would need programs of their own next to the engine; they are refused outright.
    if (!isUtf8(profile) || profile.substr(0, prefix.size()) != prefix ||
        profile.find("plugin=") != std::string_view::npos) {
        throw FormatError();
    }
    std::string_view raw = profile.substr(prefix.size());
    raw = raw.substr(0, raw.find('#'));
    raw = raw.substr(0, raw.find('?'));
    std::string body(raw);
    if (body.find('@') == std::string::npos) {
        body = requireUtf8(lenientBase64(body));
    }
    const std::size_t at = body.rfind('@');
    if (at == std::string::npos) {
        throw FormatError();
    }
    std::string userInfo = requireUtf8(percentDecode(body.substr(0, at)));
    if (userInfo.find(':') == std::string::npos) {
        userInfo = requireUtf8(lenientBase64(userInfo));
    }
    const auto uri = parseProfileUri(std::string(prefix) + body.substr(at + 1));
    const std::size_t colon = userInfo.find(':');
    if (!uri || colon == std::string::npos || colon == 0 || uri->host.empty() || !uri->port ||
        *uri->port < 1 || *uri->port > 65535) {
        throw FormatError();
    }

    nlohmann::ordered_json outbound = nlohmann::ordered_json::object();
    outbound["type"] = "shadowsocks";
    outbound["tag"] = "remote";
    outbound["server"] = uri->host;
    outbound["server_port"] = *uri->port;
    outbound["method"] = userInfo.substr(0, colon);
    outbound["password"] = userInfo.substr(colon + 1);
    return outbound;
}

}  // namespace vamu::tunnel
