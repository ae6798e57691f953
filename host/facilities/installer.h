#pragma once
// Starting a downloaded installer. The app hands over only a version text; the folder and the
// file name are fixed here, so nothing but an installer of that name in the update folder can
// ever be started.

#include <string>
#include <string_view>

#include "app/core/platform/update_location.h"

namespace vamu::host {

using platform::installerFileName;
using platform::kLinuxUpdateFolder;
using platform::kUpdateFolderName;

// 1 to 9 characters, each one of "0123456789.". Such a text can only ever sit inside the file
// name: it holds no separator, and even ".." stays part of the name.
bool isInstallerVersion(std::string_view version);

// Starts the installer of `version` from the update folder, detached from the host so that it
// outlives it. True when the installer process was started.
bool launchInstaller(const std::string& version);

}  // namespace vamu::host
