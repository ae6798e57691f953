#pragma once
// The kill-switch guard on Linux: an nftables table with the owner flag, created through
// libnftables on a netlink socket that only the host holds. The kernel deletes an owned table
// the moment its socket closes, so the guard ends with the host however the host ends.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

#include "host/facilities/guard.h"
#include "host/facilities/guard_policy.h"

namespace vamu::host {

// The group the helpers are installed with (set-group-id, owned by root).
inline constexpr char kHelperGroupName[] = "vamunet";

struct NftGuardSettings {
    std::optional<GuardPrograms> programs;  // nothing: the host's own path is unknown
    std::optional<gid_t> helperGroup;       // nothing: the group does not exist here
    std::vector<uid_t> serviceUsers;        // the system's DNS and DHCP clients, when known
};

// A raise fails, leaving nothing behind, when the settings are incomplete, a helper is missing
// or not installed with the helper group, or nftables is unavailable.
std::unique_ptr<KillSwitchGuard> makeNftGuard(NftGuardSettings settings);

}  // namespace vamu::host
