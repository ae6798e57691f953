/*
 * Checks a version text's length and characters; dots may stand anywhere, so "1.2.3" and "..."
 * both pass.
 */
#include "host/facilities/installer.h"

namespace vamu::host {

bool isInstallerVersion(std::string_view version) {
    if (version.empty() || version.size() > 9) {
        return false;
    }
    for (char c : version) {
        if (!(c == '.' || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

}  // namespace vamu::host
