#include "app/features/windows/windows_desktop/desktop_layout.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QQmlEngine>
#include <chrono>

#include "app/core/app_values.h"
#include "app/core/utils/country_flag.h"
#include "app/features/windows/windows_desktop/banner_markup.h"
#include "app/features/windows/windows_desktop/desktop_texts.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/home_rules.h"
#include "app/features/windows/windows_desktop/server_search.h"
#include "app/features/windows/windows_desktop/settings_rules.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::desktop {

namespace {

QString flagSource(const flags::WindowsFlag& flag) {
    return flag.globe ? QString() : QStringLiteral("qrc") + flag.picture;
}

// The theme entry of a latency band's colour.
QString bandName(LatencyBand band) {
    return QStringLiteral("latency") + QString::number(static_cast<int>(band));
}

QString bannerText(const DesktopState& s) {
    if (s.appConfig.value(QStringLiteral("homeBannerEnabled")) != QJsonValue(true)) {
        return {};
    }
    return s.appConfig.value(QStringLiteral("homeBannerText")).toString().trimmed();
}

// One registration for every engine: the active theme as the singleton VamuTheme.
void registerTypes() {
    qmlRegisterSingletonType<ThemeModel>(
        "Vamunet.Desktop", 1, 0, "VamuTheme",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ThemeModel; });
    qmlRegisterUncreatableType<DesktopLayout>("Vamunet.Desktop", 1, 0, "DesktopLayout",
                                              QStringLiteral("made by the controller"));
}
Q_COREAPP_STARTUP_FUNCTION(registerTypes)

}  // namespace

DesktopLayout::DesktopLayout(tunnel::Tunnel& tunnel, ThemeModel& theme,
                             update::BetaUpdates* updates, services::DesktopServices* news,
                             QObject* parent)
    : QObject(parent), tunnel_(tunnel), theme_(theme), updates_(updates), news_(news) {
    tunnel_.confirm = [this](QString title, QString text, std::optional<QByteArray> image) {
        return confirm(std::move(title), std::move(text), std::move(image));
    };
    confirmation_ = {{"open", false}};
    connect(&tunnel_, &tunnel::Tunnel::changed, this, &DesktopLayout::rebuild);
    connect(&tunnel_, &tunnel::Tunnel::toastShown, this, &DesktopLayout::toast);
    connect(&theme_, &ThemeModel::changed, this, &DesktopLayout::rebuild);
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &DesktopLayout::rebuildTimer);
    rebuild();
}

DesktopLayout::~DesktopLayout() {
    tunnel_.confirm = {};
    answerConfirmation(false);
}

void DesktopLayout::setAnimationsEnabled(bool on) {
    if (on != animationsEnabled_) {
        animationsEnabled_ = on;
        emit changed();
    }
}

void DesktopLayout::rebuild() {
    state_ = current();
    const DesktopState& s = state_;
    const bool my = s.burmese;
    texts_ = textMap(my);

    const QStringList pageTitles = titles(my);
    QVariantList navigation;
    for (int i = 0; i < kPageCount; ++i) {
        const Symbol sym = symbol(s, i);
        navigation.append(QVariantMap{{"title", pageTitles[i]},
                                      {"icon", sym.icon},
                                      {"badge", sym.badge},
                                      {"badgeVisible", sym.badgeVisible},
                                      {"selected", i == s.page}});
    }
    const bool navigationMoved = navigation != navigation_;
    navigation_ = std::move(navigation);
    const Symbol inbox = symbol(s, InboxPage);
    frame_ = {{"page", s.page},
              {"title", pageTitles.value(s.page)},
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

    const bool isConnected = connected(s);
    const std::optional<ServerRow> row = selectedRow(s);
    const flags::WindowsFlag flag = flags::windowsFlag(row ? row->country : QString());
    const QString banner = bannerText(s);
    const Symbol chat = symbol(s, SupportChatPage);
    if (banner != bannerSource_) {
        bannerSource_ = banner;
        bannerStyles_ = bannerTexts(banner);
    }
    home_ = {{"bannerVisible", !banner.isEmpty()},
             {"bannerTicker", bannerStyles_.ticker},
             {"bannerFull", bannerStyles_.full},
             {"headline", headline(s)},
             // Colours are named by their theme entry, so they fade with the theme.
             {"headlineColor", isConnected ? "protectedGreen" : "primary"},
             {"timerActive", isConnected},
             {"connected", isConnected},
             {"connecting", s.wantConnected && !isConnected},
             {"actionEnabled", desktop::homeAction(s) != HomeAction::None},
             {"actionLabel", homeActionLabel(s)},
             {"foxName", foxAccessibleName(s)},
             {"serverName", row ? row->name : text(Text::Servers, my)},
             {"serverHasRow", row.has_value()},
             {"serverLatency", latencyText(s.latencyMs, s.serverId)},
             {"serverLatencyColor",
              bandName(latencyBand(s.serverId && s.latencyMs.contains(*s.serverId)
                                       ? std::optional<int>(s.latencyMs.value(*s.serverId))
                                       : std::nullopt))},
             {"serverFlag", flagSource(flag)},
             {"serverFlagLabel", flag.label},
             {"traffic", trafficLine(s)},
             {"shortcutEnabled", shortcutEnabled(s)},
             {"chatBadge", chat.badge},
             {"chatBadgeVisible", chat.badgeVisible}};

    const QList<ServerRow> shown = searchRows(s.visibleRows, search_);
    servers_ = {{"header", text(Text::ServersCount, my) + QString::number(s.visibleRows.size())},
                {"search", search_},
                {"noMatch", !s.visibleRows.isEmpty() && shown.isEmpty()},
                {"bestEnabled", bestServerEnabled(s)},
                {"refreshEnabled", refreshLatencyEnabled(s)},
                {"caption", text(s.measuring ? Text::Testing : Text::LastDirectMs, my)},
                {"count", static_cast<int>(shown.size())}};
    QVariantList rows;
    rows.reserve(shown.size());
    const bool rowsEnabled = serverRowsEnabled(s);
    for (const ServerRow& r : shown) {
        const flags::WindowsFlag rowFlag = flags::windowsFlag(r.country);
        const auto ms = s.latencyMs.constFind(r.id);
        const std::optional<int> latency =
            ms == s.latencyMs.constEnd() ? std::nullopt : std::optional<int>(*ms);
        rows.append(QVariantMap{
            {"id", r.id},
            {"name", r.name},
            {"flag", flagSource(rowFlag)},
            {"flagLabel", rowFlag.label},
            {"selected", s.serverId == r.id},
            {"connected", rowConnected(s, r)},
            {"latency", rowLatencyText(s, r)},
            {"latencyColor", bandName(latencyBand(s.loadingServers ? std::nullopt : latency))},
            {"enabled", rowsEnabled}});
    }

    serverRows_.setRows(rows);

    const UpdateButton button = updateButton(s);
    settings_ = {{"burmese", my},
                 {"themeMode", tunnel_.themeMode()},
                 {"killSwitch", s.killSwitch},
                 {"killSwitchEnabled", killSwitchEnabled(s)},
                 {"autoConnect", s.autoConnect},
                 {"startWithWindows", s.startWithWindows},
                 {"startHidden", s.startHidden},
                 {"startHiddenShown", startMinimizedShown(s)},
                 {"updatesShown", updates_ != nullptr},
                 {"updateCheckEnabled", updateCheckEnabled(s)},
                 {"updateButtonShown", button.shown},
                 {"updateButtonLabel", button.label},
                 {"updateButtonIcon", button.icon},
                 {"updateButtonEnabled", button.enabled},
                 {"downloading", s.downloadProgress.has_value()},
                 {"downloadProgress", s.downloadProgress.value_or(0)},
                 {"updateMessage", s.updateMessage}};

    if (isConnected) {
        if (!tick_.isActive()) {
            tick_.start();
        }
    } else {
        tick_.stop();
    }
    if (navigationMoved) {
        emit navigationChanged();
    }
    emit changed();
    rebuildTimer();
}

int DesktopLayout::page() const {
    return tunnel_.fields().page;
}

DesktopState DesktopLayout::current() const {
    return readState(tunnel_, news_, updates_);
}

// Between redraws only the session stopwatch moves; the rest of the snapshot still holds.
void DesktopLayout::rebuildTimer() {
    const qint64 seconds =
        std::chrono::duration_cast<std::chrono::seconds>(tunnel_.fields().sessionClock.elapsed())
            .count();
    const QString text = timerText(connected(state_) ? seconds : 0);
    if (text != timer_) {
        timer_ = text;
        emit timerChanged();
    }
}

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

QVariantMap DesktopLayout::ticker(double textWidth, double textHeight, double available) const {
    const TickerLayout l = tickerLayout(textWidth, textHeight, available);
    return {{"segmentWidth", l.segmentWidth},
            {"height", l.height},
            {"loopMs", l.loopMs},
            {"copies", l.copies}};
}

}  // namespace vamu::desktop
