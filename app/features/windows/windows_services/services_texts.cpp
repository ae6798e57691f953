/*
 * Holds the bilingual text table and answers from it in two ways: one text by its enum key for C++
 * code, or the whole table in one language as a map for QML. Both go through the shared table
 * helpers, so a text is written in one place.
 */
#include "app/features/windows/windows_services/services_texts.h"

#include "app/core/texts/text_table.h"

namespace vamu::services {

namespace {

using Entry = TextEntry<Text>;

// A row is the key, the name QML uses, the English and the Burmese text. A new text needs its enum
// value before Count_ and its row at the same position here.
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
    {Text::DirectChat, "directChat", "Support Chat", "အကူအညီ"},
    {Text::HowCanWeHelp, "howCanWeHelp", "How can we help?", "ဘာကူညီပေးရမလဲ"},
    {Text::LoadingConversation, "loadingConversation", "Loading conversation…", "ဖွင့်နေသည်…"},
    {Text::MessageHint, "messageHint", "Message", "စာရေးရန်"},
    {Text::ViewImage, "viewImage", "View image", "ပုံကြည့်ရန်"},
    {Text::EnterCharacters, "enterCharacters", "Enter 2–4000 characters", "စာလုံး ၂ မှ ၄၀၀၀ အထိ ရိုက်ပါ"},
    {Text::ImageMessage, "imageMessage", "Image", "ပုံ"},
    {Text::SendImageTitle, "sendImageTitle", "Send image?", "ပုံပို့မလား"},
    {Text::MaximumSize, "maximumSize", "Maximum 5 MB", "၅ MB အထိသာ"},
    {Text::ImageKinds, "imageKinds", "JPEG / PNG · 5 MB", "JPEG / PNG · 5 MB"},
    {Text::Send, "send", "Send", "ပို့ရန်"},
    {Text::AddImage, "addImage", "Add image", "ပုံထည့်ရန်"},
};

// A forgotten or misplaced row stops the build instead of showing the wrong text.
static_assert(textsInKeyOrder(kTexts), "one entry per text, in the order of the keys");

}  // namespace

QString text(Text key, bool burmese) {
    return tableText(kTexts, key, burmese);
}

QVariantMap textMap(bool burmese) {
    return tableTextMap(kTexts, burmese);
}

}  // namespace vamu::services
