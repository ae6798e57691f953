// libFuzzer target: the banner markup of the home page, ticker and dialog texts, from any
// UTF-8 the service might send.
// fuzz-source: app/features/windows/windows_desktop/banner_markup.cpp
// fuzz-libs: Qt6Core
// fuzz-seeds: fuzz/seeds/banner

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/features/windows/windows_desktop/banner_markup.h"

using namespace vamu::desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<BannerRun> runs = parseBanner(text);
    // The runs hold exactly the characters that are not markup, so never more than the text.
    qsizetype shown = 0;
    for (const BannerRun& run : runs) {
        shown += run.text.size();
    }
    if (shown > acceptedBannerText(text).size()) {
        std::abort();
    }
    (void)bannerStyledText(runs);
    (void)bannerTexts(text);
    return 0;
}
