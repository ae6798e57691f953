#pragma once
// The guard's filter list in nftables terms. Linux has no application ids, so a program is
// recognised by the owner of its socket:
// - the host and its helpers by the socket's owning group (`meta skgid`). The helpers are
//   installed set-group-id to a dedicated group, so exec gives them that group; the host sets
//   its own file-system group to it while the guard is up. That group is per thread and exec
//   resets it to the effective group, so the curl and ping the app starts do not inherit it.
//   (A cgroup would be inherited by those children, and this machine's cgroup v2 hierarchy is
//   not where nft looks for it.)
// - the system's DNS and DHCP clients by the user they run as (`meta skuid`), where the system
//   has such users (systemd-resolved, systemd-networkd); otherwise their filters are left out.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/facilities/guard_policy.h"

namespace vamu::host {

inline constexpr char kNftTable[] = "vamunet_guard";
// The engine's tun interface; the tunnel-address permits hold only for packets leaving by it.
inline constexpr char kTunnelInterface[] = "Vamunet";

struct NftIdentities {
    gid_t helperGroup;                // sockets of the host and its three helpers
    std::vector<uid_t> serviceUsers;  // the system's DNS and DHCP clients
};

// One nft batch that creates the guard's table, owned by the socket that sends it. Nothing when
// a filter holds a condition nftables cannot express here (it would otherwise permit more than
// the list says).
std::optional<std::string> nftRuleset(const std::vector<GuardFilter>& filters,
                                      const NftIdentities& identities,
                                      std::string_view table = kNftTable);

}  // namespace vamu::host
