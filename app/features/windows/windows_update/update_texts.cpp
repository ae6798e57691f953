/*
 * Looks up the wording for a key in a constant table and returns it in Burmese or English.
 */
#include "app/features/windows/windows_update/update_texts.h"

#include <array>

namespace vamu::update {

namespace {

struct Entry {
    UpdateText key;
    const char* english;
    const char* burmese;
};

// Nothing ties the table to the enum at compile time, so a new key needs its own entry here. The
// title keeps its trailing space because the version is appended directly, as in "Upgrade 9.21".
constexpr std::array kTexts = {
    Entry{UpdateText::CheckUnavailable, "Update check unavailable", "Update စစ်၍ မရသေးပါ"},
    Entry{UpdateText::UpToDate, "Up to date", "နောက်ဆုံးဗားရှင်းပါ"},
    Entry{UpdateText::Downloading, "Downloading…", "ရယူနေသည်…"},
    Entry{UpdateText::DownloadFailed, "Download failed verification or interrupted",
          "ဒေါင်းလုဒ် မအောင်မြင်ပါ"},
    Entry{UpdateText::UpgradeTitle, "Upgrade ", "Upgrade "},
    Entry{UpdateText::UpgradeQuestion,
          "Disconnect VPN, close Vamunet and open the unsigned beta installer?",
          "VPN ဖြုတ်ပြီး Vamunet ပိတ်ကာ လက်မှတ်မထိုးရသေးသော Beta Setup ကို ဖွင့်မလား။"},
    Entry{UpdateText::Busy, "Busy, try again shortly", "ခဏအကြာ ပြန်စမ်းပါ"},
    Entry{UpdateText::DownloadAgain, "Download again", "ပြန်လည်ရယူပါ"},
    Entry{UpdateText::UpgradeFailed,
          "Upgrade failed. Retry or open Setup manually:", "ထပ်စမ်းပါ သို့မဟုတ် Setup ဖွင့်ပါ:"},
    Entry{UpdateText::Download, "Download", "ရယူရန်"},
    Entry{UpdateText::Upgrade, "Upgrade", "အဆင့်မြှင့်မည်"},
};

}  // namespace

// The first entry with the key is used. The literals are decoded as UTF-8, which the Burmese
// needs; a key without an entry gives an empty text, not an error.
QString updateText(UpdateText key, bool burmese) {
    for (const Entry& e : kTexts) {
        if (e.key == key) {
            return QString::fromUtf8(burmese ? e.burmese : e.english);
        }
    }
    return {};
}

}  // namespace vamu::update
