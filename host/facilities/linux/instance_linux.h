#pragma once
// Where the instance of a logon user listens. The socket lives in the user's runtime folder when
// that folder is really the user's and private to them; without one it is an abstract socket,
// which anyone could take first. Either way every peer's credentials are checked.

#include <sys/types.h>

#include <memory>
#include <string>

#include "host/facilities/instance.h"
#include "host/facilities/linux/logon_user_linux.h"

namespace vamu::host {

inline constexpr char kRuntimeBase[] = "/run/user";

struct InstanceEndpoint {
    LogonIdentity user;  // only this user and root may meet here
    std::string folder;  // the user's private runtime folder; empty for the abstract name
    std::string name;
};

// The runtime folder to look at for `user`: "/run/user/<uid>" for a copy that acts for another
// user (whose environment it does not trust); the process's own XDG_RUNTIME_DIR otherwise, where
// set.
std::string runtimeFolderFor(const LogonIdentity& user);

// The endpoint of `user`: "vamunet-instance" in `runtimeFolder` when that is a real folder (no
// link) owned by the user with no access for anyone else; otherwise the abstract name
// "vamunet-instance-<uid>".
InstanceEndpoint instanceEndpoint(const LogonIdentity& user, const std::string& runtimeFolder);

// By the rules of `claimInstance` and `instanceRunning`, at `endpoint`.
std::unique_ptr<InstanceClaim> claimInstanceAt(const InstanceEndpoint& endpoint);
bool instanceRunningAt(const InstanceEndpoint& endpoint);

}  // namespace vamu::host
