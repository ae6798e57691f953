#pragma once
// Windows only: the notification-area icon through the shell's own API. Whether the icon is
// shown is what the shell answers when it is added, not where it says the icon sits: icons in
// the overflow area may have no place at all.

#include <array>
#include <optional>

#include "host/tray/tray_model.h"

namespace vamu::host::win {

// The message the shell sends the owner window for the icon (WM_APP + 40), and the icon's id.
inline constexpr unsigned kTrayCallbackMessage = 0x8000 + 40;
inline constexpr unsigned kTrayIconId = 1;

class NotifyIcon {
public:
    // `window` owns the icon and gets its callback messages. The picture is the application
    // icon (resource 101) at the shell's small-icon size, or `fallbackIcon` (an HICON, which
    // this object destroys) when the program carries none.
    NotifyIcon(void* window, void* fallbackIcon);
    ~NotifyIcon();
    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;

    // Registers the icon anew and asks for the current shell behaviour (version 4): true when
    // the shell accepted both.
    bool add(const TrayPicture& picture);
    // Changes the tooltip and shows the balloon, if any; true when the shell accepted it.
    bool modify(const TrayPicture& picture);
    void remove();

private:
    void* window_;
    void* icon_;
    void* ownIcon_ = nullptr;
};

enum class TrayMouse { Other, LeftReleased, RightReleased };
// What a message (an MSG*) reports when it is the icon's callback to `window`; Other otherwise.
TrayMouse classifyTrayCallback(const void* message, const void* window);

// Shows the menu at the cursor, owned by `window`, and returns the chosen entry, nothing when it
// was dismissed.
std::optional<MenuCommand> trackMenu(void* window, const std::array<MenuEntry, 3>& entries);

}  // namespace vamu::host::win
