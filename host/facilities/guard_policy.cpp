/*
 * Turns the host's path into the paths of the permitted programs, then those into a flat list of
 * filters. guardPrograms comes first, and its result feeds guardFilters, which runs the same
 * builder once per IP version. Nothing here touches the system.
 */
#include "host/facilities/guard_policy.h"

namespace vamu::host {

std::optional<GuardPrograms> guardPrograms(std::string_view hostExecutable, char separator,
                                           std::string_view suffix, std::string serviceHost) {
    const auto cut = hostExecutable.rfind(separator);
    // A path ending in the separator names no file, so it is refused like one without a folder.
    if (cut == std::string_view::npos || cut + 1 == hostExecutable.size()) {
        return std::nullopt;
    }
    // The separator stays in the folder, so with '/' and no suffix "/opt/v/host" gives
    // "/opt/v/vamu-core".
    const std::string folder(hostExecutable.substr(0, cut + 1));
    auto helper = [&](const char* name) { return folder + name + std::string(suffix); };
    return GuardPrograms{.host = std::string(hostExecutable),
                         .core = helper("vamu-core"),
                         .xray = helper("vamu-xray"),
                         .awg = helper("vamu-awg"),
                         .serviceHost = std::move(serviceHost)};
}

namespace {

GuardCondition app(GuardProgram program, const std::string& path) {
    return {GuardField::AppId, GuardMatch::Equal, GuardApp{program, path}};
}

// The 16-bit parameter selects the port alternative of GuardValue; a plain int would not say which
// width is meant.
GuardCondition port(GuardField field, std::uint16_t value) {
    return {field, GuardMatch::Equal, value};
}

void addLayer(std::vector<GuardFilter>& out, GuardLayer layer, const GuardPrograms& p) {
    const bool v4 = layer == GuardLayer::ConnectV4;
    // Each call adds one filter. Conditions within a filter must all hold, while separate filters
    // are alternatives, so merging two permits would narrow what passes.
    auto permit = [&](std::vector<GuardCondition> conditions) {
        out.push_back({layer, GuardAction::Permit, kGuardPermitWeight, std::move(conditions)});
    };
    permit({{GuardField::Flags, GuardMatch::FlagsAllSet, kLoopbackFlag}});
    permit({v4 ? GuardCondition{GuardField::LocalAddress, GuardMatch::Equal, kTunnelAddressV4}
               : GuardCondition{GuardField::LocalAddress, GuardMatch::Equal, kTunnelAddressV6}});
    permit({app(GuardProgram::Host, p.host)});
    permit({app(GuardProgram::Core, p.core)});
    permit({app(GuardProgram::Xray, p.xray)});
    permit({app(GuardProgram::Awg, p.awg)});
    // Name resolution over any protocol, and the DHCP client's own exchange on UDP.
    permit({app(GuardProgram::ServiceHost, p.serviceHost), port(GuardField::RemotePort, 53)});
    // DHCP uses client port 68 to server port 67 on IPv4, and 546 to 547 on IPv6; protocol 17 is
    // UDP.
    permit({app(GuardProgram::ServiceHost, p.serviceHost),
            port(GuardField::RemotePort, v4 ? 67 : 547),
            port(GuardField::LocalPort, v4 ? 68 : 546),
            {GuardField::Protocol, GuardMatch::Equal, std::uint8_t{17}}});
    // Without conditions this matches every connection, so its weight must stay below that of the
    // permits.
    out.push_back({layer, GuardAction::Block, kGuardBlockWeight, {}});
}

}  // namespace

std::vector<GuardFilter> guardFilters(const GuardPrograms& programs) {
    std::vector<GuardFilter> filters;
    // Nine filters for each of the two layers.
    filters.reserve(18);
    addLayer(filters, GuardLayer::ConnectV4, programs);
    addLayer(filters, GuardLayer::ConnectV6, programs);
    return filters;
}

}  // namespace vamu::host
