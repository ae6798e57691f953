// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwchar>
#include <string>

#include "host/facilities/windows/wide.h"
#include "host/tray/notify_icon.h"

namespace vamu::host::win {

namespace {

constexpr WORD kApplicationIcon = 101;

// Copies as much of `text` as fits, always ending with a zero.
template <std::size_t N>
void copyInto(wchar_t (&field)[N], const std::string& text) {
    const std::wstring wide = widen(text);
    // One place is kept for the zero. In the 128-unit tooltip field, a text of 200 units is cut to
    // 127 and the zero goes to index 127.
    const std::size_t n = wide.size() < N ? wide.size() : N - 1;
    std::wmemcpy(field, wide.data(), n);
    field[n] = L'\0';
}

// Builds the description that add and modify share, so both name the same icon by window and id.
NOTIFYICONDATAW record(void* window, void* icon, const TrayPicture& picture) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window);
    data.uID = kTrayIconId;
    // NIF_SHOWTIP is needed because version 4 otherwise suppresses the standard tooltip.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = static_cast<HICON>(icon);
    copyInto(data.szTip, picture.tooltip);
    if (picture.balloonText) {
        data.uFlags |= NIF_INFO;
        copyInto(data.szInfoTitle, kBalloonTitle);
        copyInto(data.szInfo, *picture.balloonText);
    }
    return data;
}

}  // namespace

NotifyIcon::NotifyIcon(void* window, void* fallbackIcon) : window_(window) {
    // Shared: the system owns the loaded picture.
    icon_ = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON,
                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    if (icon_ == nullptr) {
        // ownIcon_ is set only on this path and marks the picture as one this object must destroy.
        icon_ = ownIcon_ = fallbackIcon;
    } else if (fallbackIcon != nullptr) {
        // The fallback was handed over with the call, so it is destroyed even when it is not
        // needed.
        DestroyIcon(static_cast<HICON>(fallbackIcon));
    }
}

// Frees only the fallback picture; a shared icon must not be destroyed. The entry in the
// notification area is taken away by remove(), not here.
NotifyIcon::~NotifyIcon() {
    if (ownIcon_ != nullptr) {
        DestroyIcon(static_cast<HICON>(ownIcon_));
    }
}

bool NotifyIcon::add(const TrayPicture& picture) {
    NOTIFYICONDATAW data = record(window_, icon_, picture);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
        return false;
    }
    // The version belongs to the icon just added, so it is set after each add.
    // classifyTrayCallback depends on the message layout that version 4 brings.
    data.uVersion = NOTIFYICON_VERSION_4;
    if (!Shell_NotifyIconW(NIM_SETVERSION, &data)) {
        // An icon without the version's behaviour is not the one we asked for.
        Shell_NotifyIconW(NIM_DELETE, &data);
        return false;
    }
    return true;
}

bool NotifyIcon::modify(const TrayPicture& picture) {
    NOTIFYICONDATAW data = record(window_, icon_, picture);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Window and id are enough to identify the icon. The answer is ignored, so calling this with no
// icon present changes nothing.
void NotifyIcon::remove() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window_);
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
}

TrayMouse classifyTrayCallback(const void* message, const void* window) {
    const MSG* msg = static_cast<const MSG*>(message);
    // With version 4 the low word of the second parameter is the event, the high word the id.
    if (msg == nullptr || msg->hwnd != window || msg->message != kTrayCallbackMessage ||
        HIWORD(msg->lParam) != kTrayIconId) {
        return TrayMouse::Other;
    }
    // For example, 0x00010202 has the high word 1, the icon's id, and the low word 0x0202,
    // WM_LBUTTONUP, so it gives LeftReleased.
    switch (LOWORD(msg->lParam)) {
        case WM_LBUTTONUP:
            return TrayMouse::LeftReleased;
        case WM_RBUTTONUP:
            return TrayMouse::RightReleased;
        default:
            return TrayMouse::Other;
    }
}

std::optional<MenuCommand> trackMenu(void* window, const std::array<MenuEntry, 3>& entries) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return std::nullopt;
    }
    for (const MenuEntry& entry : entries) {
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(entry.command),
                    widen(entry.text).c_str());
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND owner = static_cast<HWND>(window);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    // Blocks until the menu closes. TPM_RETURNCMD makes the call return the chosen id instead of
    // sending a command message, and 0 means dismissed, so an entry whose command is 0 could not
    // be told from a dismissal.
    const int chosen = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                       cursor.x, cursor.y, 0, owner, nullptr));
    DestroyMenu(menu);
    // The number is matched against the entries shown, so only a command that was on offer can be
    // returned.
    for (const MenuEntry& entry : entries) {
        if (static_cast<int>(entry.command) == chosen) {
            return entry.command;
        }
    }
    return std::nullopt;
}

}  // namespace vamu::host::win
