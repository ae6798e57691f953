/*
 * Turns a state snapshot into the maps that the window frame binds to, taking each decision from
 * frame_rules and only naming the results for QML. It keeps nothing between calls, so equal states
 * give equal maps and the caller can compare them to see whether anything changed.
 */
#include "app/features/windows/windows_desktop/frame_page.h"

#include "app/features/windows/windows_desktop/frame_rules.h"

namespace vamu::desktop {

QVariantList navigationEntries(const DesktopState& s) {
    const QStringList pageTitles = titles(s.burmese);
    QVariantList entries;
    for (int i = 0; i < kPageCount; ++i) {
        const Symbol sym = symbol(s, i);
        // Indexing is unchecked here, so titles must hold at least kPageCount entries, in page
        // order.
        entries.append(QVariantMap{{"title", pageTitles[i]},
                                   {"icon", sym.icon},
                                   {"badge", sym.badge},
                                   {"badgeVisible", sym.badgeVisible},
                                   {"selected", i == s.page}});
    }
    return entries;
}

QVariantMap framePage(const DesktopState& s) {
    // The inbox badge is worked out for every page, though showInbox is true only on Home. The
    // title is read with value(), so a page number out of range gives an empty title.
    const Symbol inbox = symbol(s, InboxPage);
    return {{"page", s.page},
            {"title", titles(s.burmese).value(s.page)},
            {"showInbox", s.page == HomePage},
            {"inboxBadge", inbox.badge},
            {"inboxBadgeVisible", inbox.badgeVisible},
            {"showRefresh", showsRefresh(s.page)},
            {"refreshEnabled", refreshEnabled(s)},
            {"progress", progressVisible(s)},
            {"navigationEnabled", !s.taskRunning},
            {"updateLabel", updateLabel(s)},
            {"updateLabelEnabled", updateLabelEnabled(s)},
            {"sidePanelWidth", kSidePanelWidth},
            {"bodyMaxWidth", kBodyMaxWidth}};
}

}  // namespace vamu::desktop
