/*
 * Holds the interface texts as constant data, one row per Text key with the name QML uses, the
 * English text and the Burmese text. C++ code asks for a single text by key, while QML gets a
 * whole language at once as a map. Both ways go through the shared helpers of text_table.h, so the
 * wording and the check of its order are all that is kept here.
 */
#include "app/features/windows/windows_desktop/desktop_texts.h"

#include <array>

#include "app/core/texts/text_table.h"

namespace vamu::desktop {

namespace {

using Entry = TextEntry<Text>;

constexpr Entry kTexts[] = {
    {Text::Home, "home", "Home", "ပင်မ"},
    {Text::Servers, "servers", "Servers", "ဆာဗာများ"},
    {Text::SupportChat, "supportChat", "Support Chat", "အကူအညီ"},
    {Text::Inbox, "inbox", "Inbox", "အသိပေးစာ"},
    {Text::Settings, "settings", "Settings", "ဆက်တင်"},
    {Text::Protected, "protected", "You are protected", "လုံခြုံစွာ ချိတ်ထားပါပြီ"},
    {Text::WaitingForNetwork, "waitingForNetwork", "Waiting for network…",
     "အင်တာနက် ပြန်ရရန် စောင့်နေသည်…"},
    {Text::DnsUnavailable, "dnsUnavailable", "DNS unavailable · Retrying…",
     "DNS မရသေးပါ · ပြန်ချိတ်နေသည်…"},
    {Text::ConnectionLost, "connectionLost", "Connection lost · Retrying…",
     "လိုင်းပြတ်နေသည် · ပြန်ချိတ်နေသည်…"},
    {Text::Reconnecting, "reconnecting", "Reconnecting…", "ပြန်ချိတ်နေသည်…"},
    {Text::Connecting, "connecting", "Connecting…", "ချိတ်ဆက်နေသည်…"},
    {Text::LoadingServers, "loadingServers", "Loading servers…", "ဆာဗာစာရင်း ရယူနေသည်…"},
    {Text::NotConnected, "notConnected", "VPN not connected", "မချိတ်ရသေးပါ"},
    {Text::TapToDisconnect, "tapToDisconnect", "Tap Vamu to disconnect", "ဖြုတ်ရန် Vamu ကိုနှိပ်ပါ"},
    {Text::CancelConnect, "cancel", "Cancel", "ရပ်ရန်"},
    {Text::TapToConnect, "tapToConnect", "Tap Vamu to connect", "ချိတ်ရန် Vamu ကိုနှိပ်ပါ"},
    {Text::BestServer, "bestServer", "Best server", "အမြန်ဆုံး"},
    {Text::RefreshLatency, "refreshLatency", "Refresh latency", "ကြာချိန် ပြန်တိုင်းရန်"},
    {Text::Testing, "testing", "Testing…", "စစ်နေသည်…"},
    {Text::LastDirectMs, "lastDirectMs", "Last direct ms", "နောက်ဆုံး တိုင်းထားသော ms"},
    {Text::ServersCount, "serversCount", "Servers · ", "Servers · "},
    {Text::Connected, "connected", "Connected", "Connected"},
    {Text::Appearance, "appearance", "Appearance", "အသွင်အပြင်"},
    {Text::Language, "language", "Language", "ဘာသာစကား"},
    {Text::Theme, "theme", "Theme", "အရောင်"},
    {Text::ThemeSystem, "themeSystem", "System", "စနစ်အတိုင်း"},
    {Text::ThemeLight, "themeLight", "Light", "အလင်း"},
    {Text::ThemeDark, "themeDark", "Dark", "အမှောင်"},
    {Text::English, "english", "English", "English"},
    {Text::Burmese, "burmese", "မြန်မာ", "မြန်မာ"},
    {Text::VpnConnection, "vpnConnection", "VPN connection", "VPN ချိတ်ဆက်မှု"},
    {Text::KillSwitch, "killSwitch", "Kill Switch · Beta", "Kill Switch · Beta"},
    {Text::KillSwitchExplain, "killSwitchExplain",
     "Blocks other apps during reconnect. Windows DNS is exempt. Disconnect to change.",
     "ပြန်ချိတ်ချိန် အခြား App များကို ပိတ်ထားမည်။ Windows DNS မပါ။ ပြင်ရန် VPN ဖြုတ်ပါ။"},
    {Text::AutoConnect, "autoConnect", "Auto connect", "အလိုအလျောက် ချိတ်ရန်"},
    {Text::WindowsStartup, "windowsStartup", "Windows startup", "Windows စတင်ချိန်"},
    {Text::StartWithWindows, "startWithWindows", "Start with Windows", "Windows နှင့်အတူ ဖွင့်ရန်"},
    {Text::StartMinimized, "startMinimized", "Start minimized", "နောက်ကွယ်တွင် ဖွင့်ရန်"},
    {Text::StartupFailed, "startupFailed", "Startup setting failed", "Startup setting failed"},
    {Text::AppUpdates, "appUpdates", "App updates", "အပ်ဒိတ်"},
    {Text::CheckForUpdates, "checkForUpdates", "Check for updates", "ဗားရှင်းအသစ် စစ်မည်"},
    {Text::BuildLine, "buildLine", "Windows beta · Build 9.20", "Windows beta · Build 9.20"},
    {Text::UpdatePrefix, "updatePrefix", "Update · ", "Update · "},
    {Text::Back, "back", "Back", "နောက်သို့"},
    {Text::Confirm, "confirm", "Confirm", "အတည်ပြုမည်"},
    {Text::ProductName, "productName", "Vamunet", "Vamunet"},
    {Text::Menu, "menu", "Menu", "Menu"},
    // Names for screen readers, kept in English like the tray menu's.
    {Text::Connect, "connect", "Connect", "Connect"},
    {Text::Disconnect, "disconnect", "Disconnect", "Disconnect"},
    {Text::Refresh, "refresh", "Refresh", "Refresh"},
    {Text::SearchServers, "searchServers", "Search servers", "ဆာဗာ ရှာရန်"},
    {Text::NoMatchingServers, "noMatchingServers", "No matching servers", "ကိုက်ညီသည့် ဆာဗာ မရှိပါ"},
};

// Checked while compiling, so a row that is missing or out of place stops the build instead of
// showing another key's text at run time.
static_assert(textsInKeyOrder(kTexts), "one entry per text, in the order of the keys");

}  // namespace

// The flag picks the column: Text::Home gives "Home" when burmese is false and the Burmese word
// when it is true. Count_ only marks the end of the enumeration and has no row, so it must not be
// passed.
QString text(Text key, bool burmese) {
    return tableText(kTexts, key, burmese);
}

// The map carries one language only, so it has to be built again when the language changes; a map
// already handed out keeps the old wording.
QVariantMap textMap(bool burmese) {
    return tableTextMap(kTexts, burmese);
}

}  // namespace vamu::desktop
