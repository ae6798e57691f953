#pragma once
// The view model of the frame, Home, Servers and Settings: everything those pages show, built
// from one snapshot of the controller's state by one pure builder per page (frame_page,
// home_page, servers_page, settings_page), and the controller operations their controls call.
// After each change of the controller every page is built again, and published (its own
// signal) only when what it shows changed; the Servers rows are built again only where their
// inputs changed. It lives as long as the controller.

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include "app/core/async/completer.h"
#include "app/core/async/task.h"
#include "app/features/windows/windows_desktop/banner_markup.h"
#include "app/features/windows/windows_desktop/desktop_state.h"
#include "app/features/windows/windows_desktop/server_row_model.h"
#include "app/features/windows/windows_desktop/theme_model.h"
#include "app/features/windows/windows_tunnel/preferences.h"

namespace vamu::tunnel {
class Tunnel;
}
namespace vamu::services {
class DesktopServices;
}
namespace vamu::update {
class BetaUpdates;
}

namespace vamu::desktop {

class DesktopLayout : public QObject {
    Q_OBJECT
    // Each page has its own signal, sent only when it changed: a new navigation list rebuilds
    // every entry, which would swallow a click that straddles an unrelated redraw, and a page
    // that did not change has nothing to lay out again.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(QVariantMap frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(QVariantList navigation READ navigation NOTIFY navigationChanged)
    Q_PROPERTY(QVariantMap home READ home NOTIFY homeChanged)
    Q_PROPERTY(QVariantMap servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(QAbstractListModel* serverRowModel READ serverRowModel CONSTANT)
    Q_PROPERTY(QVariantMap settings READ settings NOTIFY settingsChanged)
    // The confirmation dialog: open, title, text, image (a data URL or empty).
    Q_PROPERTY(QVariantMap confirmation READ confirmation NOTIFY confirmationChanged)
    Q_PROPERTY(QString timer READ timer NOTIFY timerChanged)
    Q_PROPERTY(ThemeModel* theme READ theme CONSTANT)
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY
                   animationsEnabledChanged)

public:
    // `updates`: the update part whose section Settings shows; none leaves it out. `news`: the
    // services part whose news the frame and Home show (its alerts, the banner).
    DesktopLayout(tunnel::Tunnel& tunnel, ThemeModel& theme, update::BetaUpdates* updates = nullptr,
                  services::DesktopServices* news = nullptr, QObject* parent = nullptr);
    ~DesktopLayout() override;

    QVariantMap texts() const { return texts_; }
    QVariantMap frame() const { return frame_; }
    QVariantList navigation() const { return navigation_; }
    QVariantMap home() const { return home_; }
    QVariantMap servers() const { return servers_; }
    QVariantList serverRows() const { return serverRows_.entries(); }
    QAbstractListModel* serverRowModel() { return &serverRows_; }
    QVariantMap settings() const { return settings_; }
    QVariantMap confirmation() const { return confirmation_; }
    QString timer() const { return timer_; }
    ThemeModel* theme() const { return &theme_; }
    int page() const;
    bool animationsEnabled() const { return animationsEnabled_; }
    void setAnimationsEnabled(bool on);

    Q_INVOKABLE bool compactAt(double width) const;
    // Takes the number of rows shown from the page, so that the height follows it.
    Q_INVOKABLE double serverListHeight(double windowHeight, int rows) const;
    Q_INVOKABLE double foxAmplitude(bool connected) const;
    Q_INVOKABLE bool foxHit(double x, double y, double width, double height) const;
    // "repeat", "once" or "rest" for the mascot's new state.
    Q_INVOKABLE QString foxMotion(bool connected, bool connecting) const;
    Q_INVOKABLE QVariantMap ticker(double textWidth, double textHeight, double available) const;

    Q_INVOKABLE void navigate(int index, const QVariant& chatId = {});
    Q_INVOKABLE void homeAction();
    Q_INVOKABLE void chooseServer(const QString& id);
    Q_INVOKABLE void chooseBest();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void refreshLatency();
    Q_INVOKABLE void setLanguage(bool burmese);
    Q_INVOKABLE void setThemeMode(int mode);
    Q_INVOKABLE void setKillSwitch(bool on);
    Q_INVOKABLE void setAutoConnect(bool on);
    Q_INVOKABLE void setStartWithWindows(bool on);
    Q_INVOKABLE void setStartHidden(bool on);
    // What the Servers page's search field holds; the page shows the rows that match. It is the
    // layout's own, like the page, and is cleared when the user leaves the page.
    Q_INVOKABLE void setSearch(const QString& text);
    QString search() const { return search_; }
    Q_INVOKABLE void checkForUpdates();
    // Download or Upgrade, whichever the release's button offers.
    Q_INVOKABLE void updateAction();
    // The user's answer to the open confirmation; closing it any other way is false.
    Q_INVOKABLE void answerConfirmation(bool confirmed);

    // The two-button confirmation (the controller's `confirm`): true when the user confirmed,
    // false when they went back, closed it, or the window is gone. A newer question answers an
    // open one with false.
    async::Task<bool> confirm(QString title, QString text, std::optional<QByteArray> image);

    async::Task<void> changeStartup(bool on);

    // Builds the pages from the controller; runs on each change of its state.
    void rebuild();

signals:
    void textsChanged();
    void frameChanged();
    void homeChanged();
    void serversChanged();
    void settingsChanged();
    void animationsEnabledChanged();
    void timerChanged();
    void navigationChanged();
    void confirmationChanged();
    // A short message for the foot of the window; it goes away by itself.
    void toast(const QString& text);

private:
    void rebuildTimer();
    void rebuildServers();
    DesktopState current() const;

    tunnel::Tunnel& tunnel_;
    ThemeModel& theme_;
    update::BetaUpdates* updates_;
    services::DesktopServices* news_;
    std::optional<async::Completer<bool>> openConfirmation_;
    QVariantMap confirmation_;
    // Reads for the rebuilds and for the controls' rules alike (current is const to them).
    mutable StateReader reader_;
    DesktopState state_;
    QString search_;
    QVariantMap texts_, frame_, home_, servers_, settings_;
    QVariantList navigation_;
    // The rows the search leaves, found again only for other rows or another search.
    QList<ServerRow> searched_;
    QString searchedFor_;
    QList<ServerRow> shown_;
    ServerRowModel serverRows_;
    QString timer_;
    QTimer tick_;
    bool animationsEnabled_ = true;
    // The banner is styled once per new text, not on every rebuild.
    QString bannerSource_;
    BannerTexts bannerStyles_;
};

}  // namespace vamu::desktop
