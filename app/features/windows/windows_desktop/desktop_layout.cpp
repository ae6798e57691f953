/*
 * Keeps the properties the window's QML reads in step with the tunnel, the theme, the news and the
 * updates. A change of the tunnel, the theme or the search leads to rebuild(), which reads one
 * snapshot, builds every page from it and announces only those that differ. While connected, a
 * one-second timer renews just the stopwatch between rebuilds. The object also installs itself as
 * the tunnel's way to ask for confirmation, and takes that back when it is destroyed. The
 * remaining methods hand QML's questions about layout and motion to free functions.
 */
#include "app/features/windows/windows_desktop/desktop_layout.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <chrono>

#include "app/features/windows/windows_desktop/banner_markup.h"
#include "app/features/windows/windows_desktop/desktop_texts.h"
#include "app/features/windows/windows_desktop/frame_page.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/home_page.h"
#include "app/features/windows/windows_desktop/home_rules.h"
#include "app/features/windows/windows_desktop/server_search.h"
#include "app/features/windows/windows_desktop/servers_page.h"
#include "app/features/windows/windows_desktop/settings_page.h"
#include "app/features/windows/windows_desktop/settings_rules.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::desktop {

namespace {

// Sets a page to what was built and announces it, only when it changed.
template <typename Page>
void publish(DesktopLayout* layout, Page& held, Page built, void (DesktopLayout::*changed)()) {
    // Without the comparison every rebuild would make QML evaluate all bindings on the page again.
    // The new value is stored before the signal, so handlers read it and not the old one.
    if (built != held) {
        held = std::move(built);
        emit(layout->*changed)();
    }
}

// One registration for every engine: the active theme as the singleton VamuTheme.
void registerTypes() {
    qmlRegisterSingletonType<ThemeModel>(
        "Vamunet.Desktop", 1, 0, "VamuTheme",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ThemeModel; });
    // QML may name the type, for instance for its enums, but cannot create one; the text is the
    // error it gets if it tries.
    qmlRegisterUncreatableType<DesktopLayout>("Vamunet.Desktop", 1, 0, "DesktopLayout",
                                              QStringLiteral("made by the controller"));
}
// Runs when the application object is constructed, so the types are known before any QML is
// loaded.
Q_COREAPP_STARTUP_FUNCTION(registerTypes)

}  // namespace

DesktopLayout::DesktopLayout(tunnel::Tunnel& tunnel, ThemeModel& theme,
                             update::BetaUpdates* updates, services::DesktopServices* news,
                             QObject* parent)
    : QObject(parent), tunnel_(tunnel), theme_(theme), updates_(updates), news_(news) {
    // The hook captures this object, so it must not outlive it; the destructor clears it.
    tunnel_.confirm = [this](QString title, QString text, std::optional<QByteArray> image) {
        return confirm(std::move(title), std::move(text), std::move(image));
    };
    confirmation_ = {{"open", false}};
    connect(&tunnel_, &tunnel::Tunnel::changed, this, &DesktopLayout::rebuild);
    connect(&tunnel_, &tunnel::Tunnel::toastShown, this, &DesktopLayout::toast);
    connect(&theme_, &ThemeModel::changed, this, &DesktopLayout::rebuild);
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &DesktopLayout::rebuildTimer);
    // Fills every page once, so QML finds complete values before the first change arrives.
    rebuild();
}

DesktopLayout::~DesktopLayout() {
    // The hook goes first, so no new question can reach an object being destroyed. The open one is
    // then answered with no, or its asker would wait forever.
    tunnel_.confirm = {};
    answerConfirmation(false);
}

void DesktopLayout::setAnimationsEnabled(bool on) {
    if (on != animationsEnabled_) {
        animationsEnabled_ = on;
        emit animationsEnabledChanged();
    }
}

void DesktopLayout::rebuild() {
    // The reader's latencies are shared with the last snapshot; letting go of it first lets the
    // reader change them in place instead of copying them.
    state_.latencyMs = {};
    state_ = reader_.read(tunnel_, news_, updates_);
    const DesktopState& s = state_;
    publish(this, texts_, textMap(s.burmese), &DesktopLayout::textsChanged);
    publish(this, navigation_, navigationEntries(s), &DesktopLayout::navigationChanged);
    publish(this, frame_, framePage(s), &DesktopLayout::frameChanged);
    const QString banner = homeBannerText(s);
    // Parsing is repeated only when the banner's text changes; the many rebuilds caused by other
    // changes reuse the styled texts.
    if (banner != bannerSource_) {
        bannerSource_ = banner;
        bannerStyles_ = bannerTexts(banner);
    }
    publish(this, home_, homePage(s, bannerStyles_), &DesktopLayout::homeChanged);
    rebuildServers();
    publish(this, settings_, settingsPage(s, tunnel_.themeMode(), updates_ != nullptr),
            &DesktopLayout::settingsChanged);
    if (connected(s)) {
        // Starting a running QTimer restarts its interval, so rebuilds less than a second apart
        // would keep putting off the tick.
        if (!tick_.isActive()) {
            tick_.start();
        }
    } else {
        tick_.stop();
    }
    // Called directly as well, so the stopwatch is right at once and goes back to zero when the
    // connection ends.
    rebuildTimer();
}

void DesktopLayout::rebuildServers() {
    const QList<ServerRow>& rows = state_.visibleRows;
    // Compares the address and size of the list's shared data instead of its rows. This works
    // because searched_ keeps a share of the list: its memory cannot be freed and given to another
    // list at the same address.
    if (rows.constData() != searched_.constData() || rows.size() != searched_.size() ||
        search_ != searchedFor_) {
        searched_ = rows;
        searchedFor_ = search_;
        shown_ = searchRows(rows, search_);
    }
    publish(this, servers_, serversPage(state_, search_, shown_.size()),
            &DesktopLayout::serversChanged);
    // Runs on every rebuild, not just after a new search, since latencies are held apart from the
    // rows and can change while the list stays the same.
    serverRows_.show(state_, shown_, reader_.takeLatencyChanges());
}

int DesktopLayout::page() const {
    return tunnel_.fields().page;
}

// A fresh reading rather than state_, so an action decides on how things are now and not on the
// last redraw.
DesktopState DesktopLayout::current() const {
    return reader_.read(tunnel_, news_, updates_);
}

// Between redraws only the session stopwatch moves; the rest of the snapshot still holds.
void DesktopLayout::rebuildTimer() {
    const qint64 seconds =
        std::chrono::duration_cast<std::chrono::seconds>(tunnel_.fields().sessionClock.elapsed())
            .count();
    // The clock's value is used only while connected; otherwise the text is that of zero seconds.
    const QString text = timerText(connected(state_) ? seconds : 0);
    if (text != timer_) {
        timer_ = text;
        emit timerChanged();
    }
}

// This and the next methods only make free functions callable from QML. The namespace is required,
// as an unqualified call would find the member itself.
bool DesktopLayout::compactAt(double width) const {
    return desktop::compactAt(width);
}

double DesktopLayout::serverListHeight(double windowHeight, int rows) const {
    return desktop::serverListHeight(windowHeight, rows);
}

double DesktopLayout::foxAmplitude(bool isConnected) const {
    return desktop::foxAmplitude(isConnected);
}

bool DesktopLayout::foxHit(double x, double y, double width, double height) const {
    return desktop::foxHit(x, y, width, height);
}

// Gives the motion as a word QML can compare; Rest leaves the switch and shares the final return.
QString DesktopLayout::foxMotion(bool isConnected, bool connecting) const {
    switch (desktop::foxMotion(isConnected, connecting)) {
        case FoxMotion::Repeat:
            return QStringLiteral("repeat");
        case FoxMotion::PlayOnce:
            return QStringLiteral("once");
        case FoxMotion::Rest:
            break;
    }
    return QStringLiteral("rest");
}

// Packs the layout into a map, since TickerLayout is a plain struct whose fields QML could not
// read by name.
QVariantMap DesktopLayout::ticker(double textWidth, double textHeight, double available) const {
    const TickerLayout l = tickerLayout(textWidth, textHeight, available);
    return {{"segmentWidth", l.segmentWidth},
            {"height", l.height},
            {"loopMs", l.loopMs},
            {"copies", l.copies}};
}

}  // namespace vamu::desktop
