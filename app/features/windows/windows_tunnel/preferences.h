#pragma once
// The user's settings as kept in preferences.json: reading (the first bad value ends the read,
// keeping what came before) and the whole text to write.

#include <QByteArray>
#include <optional>
#include <string>

namespace vamu::tunnel {

struct Preferences {
    bool autoConnect = false;                  // "auto"
    bool killSwitch = false;                   // "killSwitch"
    bool burmese = false;                      // "my"
    int theme = 0;                             // "theme": 0 system, 1 light, 2 dark
    std::string notice;                        // "notice"
    bool startWithWindows = false;             // "start"
    bool startHidden = false;                  // "hidden"
    std::optional<std::string> savedServerId;  // "server"
};

// Never fails: a missing, unreadable or malformed file gives the defaults for everything from
// the first bad value on.
Preferences readPreferences(const std::optional<QByteArray>& text);

// The JSON object with the keys in their fixed order.
QByteArray preferencesText(const Preferences& p, const std::optional<std::string>& server);

}  // namespace vamu::tunnel
