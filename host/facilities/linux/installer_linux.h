#pragma once
// The Linux launch of a downloaded installer: the file of the fixed name in `folder`, started in
// a session of its own, with no arguments and no shell, so it outlives the host.

#include <string>

namespace vamu::host {

// By the rules of `launchInstaller`, from `folder` instead of the update folder.
bool launchInstallerFrom(const std::string& folder, const std::string& version);

}  // namespace vamu::host
