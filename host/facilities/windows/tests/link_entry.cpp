// The entry of the link check: it names every function the host's Win32 code offers the rest of
// the host, so linking it with those objects fails on a function that has no Windows definition
// as well as on a missing system library. Run, it only reports how many it found.

#include <cstdio>

#include "host/facilities/binding.h"
#include "host/facilities/command_line.h"
#include "host/facilities/containment.h"
#include "host/facilities/elevation.h"
#include "host/facilities/executable.h"
#include "host/facilities/guard.h"
#include "host/facilities/installer.h"
#include "host/facilities/instance.h"
#include "host/facilities/picker.h"
#include "host/facilities/startup.h"
#include "host/facilities/uplink.h"
#include "host/facilities/windows/native_window.h"
#include "host/tray/notify_icon.h"
#include "host/tray/shell_restart.h"

namespace h = vamu::host;

int main() {
    const void* const entries[] = {
        reinterpret_cast<const void*>(&h::deviceBindingId),
        reinterpret_cast<const void*>(&h::entryArguments),
        reinterpret_cast<const void*>(&h::containChildren),
        reinterpret_cast<const void*>(&h::isElevated),
        reinterpret_cast<const void*>(&h::relaunchElevated),
        reinterpret_cast<const void*>(&h::executablePath),
        reinterpret_cast<const void*>(&h::makeKillSwitchGuard),
        reinterpret_cast<const void*>(&h::launchInstaller),
        reinterpret_cast<const void*>(&h::claimInstance),
        reinterpret_cast<const void*>(&h::instanceRunning),
        reinterpret_cast<const void*>(&h::pickImage),
        reinterpret_cast<const void*>(&h::setStartAtLogon),
        reinterpret_cast<const void*>(&h::defaultUplink),
        reinterpret_cast<const void*>(&h::uplinkForIPv4),
        reinterpret_cast<const void*>(&h::win::applyTitleBarTheme),
        reinterpret_cast<const void*>(&h::win::classify),
        reinterpret_cast<const void*>(&h::win::attachConsole),
        reinterpret_cast<const void*>(&h::win::allowRestoreRequest),
        reinterpret_cast<const void*>(&h::win::isShellRestart),
        reinterpret_cast<const void*>(&h::win::allowShellRestart),
        reinterpret_cast<const void*>(&h::win::classifyTrayCallback),
        reinterpret_cast<const void*>(&h::win::trackMenu),
    };
    int present = 0;
    for (const void* entry : entries) {
        present += entry != nullptr;
    }
    std::printf("%d of %zu host facilities linked\n", present, sizeof entries / sizeof *entries);
    return present == static_cast<int>(sizeof entries / sizeof *entries) ? 0 : 1;
}
