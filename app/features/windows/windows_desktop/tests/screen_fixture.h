#pragma once
// The real root screen on the offscreen platform, bound to a desktop layout over the real tunnel
// controller, which talks to a scripted host. The controller is not started (no catalogue load,
// no service): a test puts the state it needs into the controller's fields through the tests'
// door and redraws, the way the controller's own operations do. The QML is loaded from the source
// tree through a module folder made for the test.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/core/app_values.h"
#include "app/core/async/clock.h"
#include "app/core/channel/method_channel.h"
#include "app/core/process/child_process.h"
#include "app/features/windows/windows_desktop/desktop_layout.h"
#include "app/features/windows/windows_desktop/screen_setup.h"
#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"
#include "testing/fake_host.h"
#include "testing/run.h"

namespace vamu::desktop::testing {

// From the test's source folder as the build names it: __FILE__ may be relative to the build
// folder (a compiler cache can rewrite include paths), which a test run elsewhere cannot use.
inline const QString kAppDir =
    QDir::cleanPath(QStringLiteral(QT_TESTCASE_SOURCEDIR) + QStringLiteral("/../../.."));

using Json = nlohmann::ordered_json;

// A theme and a language the screenshots are taken in.
struct Look {
    int theme;
    bool burmese;
    // "light-en", "dark-my", ...: the part of a screenshot's name that says which look it shows.
    QString name() const {
        return QStringLiteral("%1-%2").arg(theme == DesktopTheme::Dark ? "dark" : "light",
                                           burmese ? "my" : "en");
    }
};
inline const Look kLooks[] = {{DesktopTheme::Light, false},
                              {DesktopTheme::Light, true},
                              {DesktopTheme::Dark, false},
                              {DesktopTheme::Dark, true}};

class Screen {
    // Runs on the controller's set-up before the controller is made (a test that needs a
    // service points it at one).
    std::function<void(tunnel::TunnelSetup&)> configure_;

public:
    QTemporaryDir data;
    vamu::testing::FakeHost host;
    channel::MethodChannel channel{host.appMessenger(), vamu::testing::FakeHost::kChannel};
    async::ManualClock clock;
    tunnel::Tunnel tunnel{setup()};
    update::BetaUpdates updates{tunnel, updateSetup()};
    services::DesktopServices services{tunnel};
    ThemeModel theme;
    DesktopLayout layout{tunnel, theme, &updates, &services};
    QQmlEngine engine;
    QQuickWindow window;
    QQmlPropertyMap preview;
    std::unique_ptr<QQuickItem> root;

    explicit Screen(int width, int height = 760,
                    std::function<void(tunnel::TunnelSetup&)> configure = {})
        : configure_(std::move(configure)) {
        prepareScreens();
        ThemeModel::setFadeMs(0);
        makeModule();
        engine.addImportPath(modules_.path());
        engine.rootContext()->setContextProperty(QStringLiteral("desktop"), &layout);
        engine.rootContext()->setContextProperty(QStringLiteral("services"), &services);
        QQmlComponent component(
            &engine, QUrl::fromLocalFile(modules_.path() +
                                         "/Vamunet/features/windows/windows_preview/qml/Root.qml"));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        QObject* made = component.createWithInitialProperties(
            {{QStringLiteral("preview"), QVariant::fromValue<QObject*>(&preview)}});
        root.reset(qobject_cast<QQuickItem*>(made));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            delete made;
            return;
        }
        window.resize(width, height);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(width, height));
        window.show();
        settle();
    }

    // The catalogue as the load leaves it: records in ranked order, with latencies.
    void serve(const std::vector<Json>& records, const tunnel::LatencyMap& latency = {}) {
        fieldsOf(tunnel).servers.clear();
        for (const Json& r : records) {
            fieldsOf(tunnel).servers.push_back(std::make_shared<const Json>(r));
        }
        fieldsOf(tunnel).latencyMs = latency;
        tunnel.redraw();
        settle();
    }

    // A running engine (a real child process standing in for it), a passed link check and a
    // session of `seconds` with the given totals.
    void connectTunnel(std::int64_t seconds, std::int64_t down, std::int64_t up) {
        if (!tunnel.fields().engine) {
            fieldsOf(tunnel).engine.reset(vamu::testing::run(
                ChildProcess::start(QStringLiteral("sleep"), QStringList{QStringLiteral("600")})));
        }
        fieldsOf(tunnel).wantConnected = true;
        fieldsOf(tunnel).trayState = QStringLiteral("online");
        fieldsOf(tunnel).status = QStringLiteral("Connected");
        fieldsOf(tunnel).sessionClock.reset();
        fieldsOf(tunnel).sessionClock.start();
        clock.advance(std::chrono::seconds(seconds));
        fieldsOf(tunnel).downloadTotal = down;
        fieldsOf(tunnel).uploadTotal = up;
        tunnel.redraw();
        settle();
    }

    void redraw(const std::function<void()>& change) {
        tunnel.redraw(change);
        settle();
    }

    // The screen redrawn in `look`'s theme and language.
    void setLook(const Look& look) {
        DesktopTheme::instance().setMode(look.theme);
        redraw([&] { fieldsOf(tunnel).preferences.burmese = look.burmese; });
    }

    QString textOf(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    void resize(int width, int height) {
        window.resize(width, height);
        root->setSize(QSizeF(width, height));
        settle();
    }

    // Runs the loop and renders a frame, so that layouts are polished before anything is read.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
            window.grabWindow();
        }
    }

    // Searched through the visual tree, which also holds the delegates of repeaters and lists;
    // a visible match wins over a hidden one (the drawer keeps a second navigation list).
    QQuickItem* item(const char* name) const {
        QQuickItem* hidden = nullptr;
        QQuickItem* found = root ? find(root.get(), QString::fromLatin1(name), hidden) : nullptr;
        if (!found) {
            found = find(window.contentItem(), QString::fromLatin1(name), hidden);
        }
        return found ? found : hidden;
    }

    bool shown(const char* name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->width() > 0;
    }

    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        settle();
    }

    // Types the text into the item that has the focus, one character at a time.
    void type(const QString& text) {
        for (const QChar ch : text) {
            QTest::sendKeyEvent(QTest::Click, &window, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        }
        settle();
    }

    // Every visible item of the window, popups included, parents before children.
    void forEachVisible(const std::function<void(QQuickItem*)>& visit) const {
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (!at->isVisible()) {
                return;
            }
            visit(at);
            for (QQuickItem* child : at->childItems()) {
                walk(child);
            }
        };
        walk(window.contentItem());
    }

    // The box, in window pixels, of what the item draws over the colour at its top left corner.
    QRect inkBox(QQuickItem* target) {
        settle();
        const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        const QRect box = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))
                              .toAlignedRect()
                              .intersected(image.rect());
        const QRgb ground = image.pixel(box.topLeft());
        auto differs = [&](QRgb c) {
            return std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
                       std::abs(qBlue(c) - qBlue(ground)) >
                   60;
        };
        QRect ink;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (differs(image.pixel(x, y))) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        return ink;
    }

    // The colour the window shows this many pixels in from its bottom right corner.
    QRgb fromBottomRight(int inset) {
        settle();
        const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        return image.pixel(image.width() - 1 - inset, image.height() - 1 - inset);
    }

    // The colour the window shows this many pixels in from the item's left edge, half way down:
    // a button's fill beside its label.
    QRgb inFromLeft(const char* name, int inset) {
        settle();
        QQuickItem* target = item(name);
        if (!target) {
            ADD_FAILURE() << "no item " << name;
            return 0;
        }
        const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        const QPointF at = target->mapToScene(QPointF(inset, target->height() / 2));
        return image.pixel(at.toPoint());
    }

    bool save(const QString& path) {
        settle();
        return window.grabWindow().save(path);
    }

private:
    // A ready host and a folder of the test's own; the service is nowhere reachable, so an
    // operation that would reach it fails at once instead of leaving the machine.
    tunnel::TunnelSetup setup() {
        tunnel::TunnelSetup s;
        s.hostReady = true;
        s.host = &channel;
        s.folder = data.path() + QStringLiteral("/Vamunet");
        s.clock = &clock;
        // The window's theme follows the process's one, so the controller's does too.
        s.theme = &DesktopTheme::instance();
        s.service.host = "localhost";
        s.service.port = 9;
        s.service.pinnedAddress = "127.0.0.1";
        s.probe = [](tunnel::ServerRecord, std::optional<QHostAddress>,
                     std::function<bool()>) -> async::Task<std::optional<int>> {
            co_return std::nullopt;
        };
        if (configure_) {
            configure_(s);
        }
        return s;
    }

    // The update folder of the test's own.
    update::UpdateSetup updateSetup() {
        update::UpdateSetup s;
        s.folder = data.path() + QStringLiteral("/updates");
        return s;
    }

    static QQuickItem* find(QQuickItem* at, const QString& name, QQuickItem*& hidden) {
        if (at->objectName() == name) {
            if (at->isVisible()) {
                return at;
            }
            hidden = hidden ? hidden : at;
        }
        for (QQuickItem* child : at->childItems()) {
            if (QQuickItem* found = find(child, name, hidden)) {
                return found;
            }
        }
        return nullptr;
    }

    // Vamunet/qmldir naming every QML file of the app, with the app's folders linked beside it.
    void makeModule() {
        QDir dir(modules_.path());
        dir.mkpath(QStringLiteral("Vamunet"));
        QFile::link(kAppDir + "/features", modules_.path() + "/Vamunet/features");
        QString qmldir = QStringLiteral("module Vamunet\n");
        QDirIterator it(kAppDir, {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            qmldir += QFileInfo(path).completeBaseName() + " 1.0 " +
                      QDir(kAppDir).relativeFilePath(path) + "\n";
        }
        QFile file(modules_.path() + "/Vamunet/qmldir");
        if (file.open(QIODevice::WriteOnly)) {
            file.write(qmldir.toUtf8());
        }
    }

    QTemporaryDir modules_;
};

}  // namespace vamu::desktop::testing
