#include "app/features/windows/windows_services/services_texts.h"

#include <iterator>

namespace vamu::services {

namespace {

struct Entry {
    Text key;
    const char* name;  // for QML
    const char* english;
    const char* burmese;
};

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

constexpr bool inKeyOrder() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        if (kTexts[i].key != static_cast<Text>(i)) {
            return false;
        }
    }
    return std::size(kTexts) == static_cast<std::size_t>(Text::Count_);
}
static_assert(inKeyOrder(), "one entry per text, in the order of the keys");

}  // namespace

QString text(Text key, bool burmese) {
    const Entry& entry = kTexts[static_cast<std::size_t>(key)];
    return QString::fromUtf8(burmese ? entry.burmese : entry.english);
}

QVariantMap textMap(bool burmese) {
    QVariantMap map;
    for (const Entry& entry : kTexts) {
        map.insert(QString::fromLatin1(entry.name),
                   QString::fromUtf8(burmese ? entry.burmese : entry.english));
    }
    return map;
}

}  // namespace vamu::services
