#pragma once
// The rules of the window frame: pages, their icons and badges, navigation and the top bar.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/features/windows/windows_desktop/desktop_state.h"
#include "app/features/windows/windows_tunnel/pages.h"

namespace vamu::desktop {

inline constexpr double kCompactBelow = 730;
inline constexpr double kSidePanelWidth = 215;
inline constexpr double kBodyMaxWidth = 820;

bool compactAt(double width);

QStringList titles(bool burmese);
// Icon names of the pages; the QML icon set draws them.
QStringList symbols();

struct Symbol {
    QString icon;
    int badge = 0;
    bool badgeVisible = false;
};
Symbol symbol(const DesktopState& s, int index);

// What `navigate` does for a state: nothing at all while a task runs, else the page change and
// the loads that follow it.
struct NavigatePlan {
    bool ignored = false;
    bool selectChat = false;  // the conversation selection changes
    bool loadChat = false;
    bool loadNews = false;
};
NavigatePlan navigatePlan(const DesktopState& s, int index, const std::optional<QString>& chatId);

bool showsRefresh(int page);
bool refreshEnabled(const DesktopState& s);
bool progressVisible(const DesktopState& s);
// The update button label of the navigation list, empty when no newer release is known. It
// opens Settings, and rests while an update operation or a page task runs.
QString updateLabel(const DesktopState& s);
bool updateLabelEnabled(const DesktopState& s);
bool shortcutEnabled(const DesktopState& s);

}  // namespace vamu::desktop
