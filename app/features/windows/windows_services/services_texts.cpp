#include "app/features/windows/windows_services/services_texts.h"

#include "app/core/texts/text_table.h"

namespace vamu::services {

namespace {

using Entry = TextEntry<Text>;

constexpr Entry kTexts[] = {
    {Text::Notice, "notice", "Notice", "အသိပေးချက်"},
    {Text::GotIt, "gotIt", "Got it", "ဖတ်ပြီးပါပြီ"},
    {Text::WindowsUpdateAvailable, "windowsUpdateAvailable", "Windows update available",
     "Windows ဗားရှင်းအသစ် ရပါပြီ"},
    {Text::NoMessages, "noMessages", "No messages", "အသိပေးစာ မရှိသေးပါ"},
    {Text::MarkRead, "markRead", "Mark read", "ဖတ်ပြီး"},
    {Text::RequestNotConfirmed, "requestNotConfirmed",
     "Request not confirmed. Refresh before retrying.", "မအောင်မြင်ပါ။ ပြန်မစမ်းမီ Refresh နှိပ်ပါ။"},
    {Text::DefaultTitle, "defaultTitle", "Vamunet", "Vamunet"},
};

static_assert(textsInKeyOrder(kTexts), "one entry per text, in the order of the keys");

}  // namespace

QString text(Text key, bool burmese) {
    return tableText(kTexts, key, burmese);
}

QVariantMap textMap(bool burmese) {
    return tableTextMap(kTexts, burmese);
}

}  // namespace vamu::services
