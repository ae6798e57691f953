#pragma once
// The folder the installer is downloaded into. It lies where only the administrator may write,
// and the host builds the same path when it starts an installer, so the host never starts a file
// that an ordinary user could have put there.

#include <QString>

namespace vamu::update {

// Windows: %ProgramFiles%\Vamunet Updates. Linux: the folder the host starts installers from.
// Empty when the platform does not say where Program Files is.
QString updateDir();

}  // namespace vamu::update
