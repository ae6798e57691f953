#pragma once
// What the tray shows and what its menu does, decided from the host's tunnel flags alone, so
// the rules can be checked without a shell that draws icons.

#include <array>
#include <optional>
#include <string>

namespace vamu::host {

inline constexpr char kBalloonTitle[] = "Vamunet";

// "Connected", "Connecting" or "Disconnected".
std::string stateWord(bool tunnelOnline, bool tunnelActive);

// What the icon shows after one put-up or refresh.
struct TrayPicture {
    std::string tooltip;                     // "Vamunet - " + state word
    std::optional<std::string> balloonText;  // the state word, only when a balloon is wanted
};

TrayPicture trayPicture(bool tunnelOnline, bool tunnelActive, bool balloon);

// The menu's command ids, in menu order.
enum class MenuCommand { Open = 1, Toggle = 2, Exit = 3 };

struct MenuEntry {
    MenuCommand command;
    std::string text;
};

std::array<MenuEntry, 3> menuEntries(bool tunnelActive);

// What one choice in the menu (or a dismissal, `nothing`) leads to.
struct TrayReaction {
    bool restoreWindow = false;
    std::optional<std::string> call;  // sent to the app: "connect", "disconnect" or "quit"
};

// `tunnelActive` is read when the choice is made, not when the menu was built: the tunnel may
// have changed while the menu was open.
TrayReaction reactionTo(std::optional<MenuCommand> choice, bool tunnelActive);

}  // namespace vamu::host
