#pragma once
// The kill switch as data: the filters that block every new outbound connection of the machine
// except the ones the tunnel needs. One list, built here; each platform has a thin translator
// that applies the whole list in one transaction. Tests check the list, not the translators.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vamu::host {

// Display name of the sublayer and of every filter.
inline constexpr char kGuardName[] = "Vamunet Beta session";
inline constexpr std::uint16_t kGuardSublayerWeight = 0x7000;
inline constexpr std::uint8_t kGuardPermitWeight = 12;
inline constexpr std::uint8_t kGuardBlockWeight = 1;
inline constexpr std::uint32_t kGuardTransactionWaitMs = 2000;

// The tun interface's own addresses: traffic sent from them already goes through the tunnel.
inline constexpr std::uint32_t kTunnelAddressV4 = 0xAC1E4C01;  // 172.30.76.1
inline constexpr std::array<std::uint8_t, 16> kTunnelAddressV6 = {
    0xfd, 0x72, 0x76, 0x61, 0x6d, 0x75, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};  // fd72:7661:6d75::1

// The connection flag "the connection is loopback" of the filtering platform.
inline constexpr std::uint32_t kLoopbackFlag = 0x00000001;

enum class GuardLayer { ConnectV4, ConnectV6 };
enum class GuardAction { Permit, Block };
enum class GuardField { Flags, LocalAddress, AppId, RemotePort, LocalPort, Protocol };
enum class GuardMatch { Equal, FlagsAllSet };

// The programs whose connections pass. `ServiceHost` is the system's own DNS and DHCP client.
enum class GuardProgram { Host, Core, Xray, Awg, ServiceHost };

struct GuardApp {
    GuardProgram program;
    std::string path;
    bool operator==(const GuardApp&) const = default;
};

// uint8 protocol, uint16 port, uint32 flags or IPv4 address (host order), 16-byte IPv6 address
// in network order, or an application.
using GuardValue = std::variant<std::uint8_t, std::uint16_t, std::uint32_t,
                                std::array<std::uint8_t, 16>, GuardApp>;

struct GuardCondition {
    GuardField field;
    GuardMatch match;
    GuardValue value;
    bool operator==(const GuardCondition&) const = default;
};

struct GuardFilter {
    GuardLayer layer;
    GuardAction action;
    std::uint8_t weight;
    std::vector<GuardCondition> conditions;  // all must hold; none means every connection
};

// Full paths of the permitted executables.
struct GuardPrograms {
    std::string host;
    std::string core;
    std::string xray;
    std::string awg;
    std::string serviceHost;
};

// The helpers sit beside the host: its folder is the path up to and including the last
// `separator`. `suffix` is the executable ending of the platform (".exe" or nothing).
// Nothing when the host path has no folder.
std::optional<GuardPrograms> guardPrograms(std::string_view hostExecutable, char separator,
                                           std::string_view suffix, std::string serviceHost);

// Nine filters for the IPv4 connect layer, then the same nine for IPv6, in the order they are
// added: loopback, tunnel address, the host and its three helpers, the service host's DNS, its
// DHCP client traffic, and last the block of everything else.
std::vector<GuardFilter> guardFilters(const GuardPrograms& programs);

}  // namespace vamu::host
