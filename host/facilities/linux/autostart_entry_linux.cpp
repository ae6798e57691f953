#include "host/facilities/linux/autostart_entry_linux.h"

namespace vamu::host {

namespace {

// The Exec argument in double quotes. Inside them `"`, `` ` ``, `$` and `\` take a backslash;
// the value as a whole is then a desktop-entry string, where every backslash is doubled again.
// A `%` would start a field code and is doubled.
std::string quoteExec(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += "\\\\";
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool holdable(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.back() == '\\') {
        return false;
    }
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> autostartEntry(const std::string& executablePath) {
    if (!holdable(executablePath)) {
        return std::nullopt;
    }
    // The icon is the installed theme icon the menu entry uses, so session managers that list
    // start-up programs show the product's picture rather than a blank one.
    return "[Desktop Entry]\nType=Application\nName=Vamunet\nIcon=vamunet\nExec=" +
           quoteExec(executablePath) + " --startup\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace vamu::host
