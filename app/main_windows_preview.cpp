#include "app/main_windows_preview.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <memory>

#include "app/core/app_values.h"
#include "app/core/channel/method_channel.h"
#include "app/features/windows/windows_desktop/desktop_layout.h"
#include "app/features/windows/windows_desktop/screen_setup.h"
#include "app/features/windows/windows_desktop/theme_model.h"
#include "app/features/windows/windows_preview/host_check.h"
#include "app/features/windows/windows_preview/vamu_windows_preview.h"
#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"

namespace vamu::app {

namespace {

constexpr char kChannel[] = "com.vamunet/windows_preview";

bool has(const std::vector<std::string>& arguments, const char* sw) {
    return std::find(arguments.begin(), arguments.end(), sw) != arguments.end();
}

// Everything the running interface owns. Its screens go when the loop ends, while the
// application object still exists; the rest is retired (see shutdown).
struct Running : QObject {
    // Started before anything else; the first catalogue load stops it.
    async::Stopwatch startup;
    bool launchedAtLogon = false;
    std::unique_ptr<channel::MethodChannel> host;
    std::unique_ptr<tunnel::Tunnel> tunnel;
    std::unique_ptr<update::BetaUpdates> updates;
    std::unique_ptr<services::DesktopServices> services;
    std::unique_ptr<desktop::ThemeModel> theme;
    std::unique_ptr<desktop::DesktopLayout> desktop;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<VamuWindowsPreview> root;
    std::unique_ptr<QQuickItem> content;
};

// Builds the controller and the screens into the host's window; false when the screens cannot
// be built.
bool buildRoot(Running& running, Embedding& embedding, bool hostReady) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    desktop::prepareScreens();

    running.root = std::make_unique<VamuWindowsPreview>(hostReady);
    tunnel::TunnelSetup setup;
    setup.hostReady = hostReady;
    setup.host = running.host.get();
    setup.launchedAtLogon = running.launchedAtLogon;
    setup.startup = &running.startup;
    setup.theme = &DesktopTheme::instance();
    running.tunnel = std::make_unique<tunnel::Tunnel>(std::move(setup));
    running.tunnel->initState();
    running.updates = std::make_unique<update::BetaUpdates>(*running.tunnel);
    running.services = std::make_unique<services::DesktopServices>(*running.tunnel);
    running.theme = std::make_unique<desktop::ThemeModel>();
    running.desktop = std::make_unique<desktop::DesktopLayout>(
        *running.tunnel, *running.theme, running.updates.get(), running.services.get());
    running.engine = std::make_unique<QQmlEngine>();
    // The library's QML module sits under this resource prefix, which Qt 6.4 does not search
    // by itself.
    running.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Every page of the main screen reads the desktop layout, rebuilt at each controller change.
    running.engine->rootContext()->setContextProperty(QStringLiteral("desktop"),
                                                      running.desktop.get());
    running.engine->rootContext()->setContextProperty(QStringLiteral("services"),
                                                      running.services.get());
    QQmlComponent component(running.engine.get(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Vamunet/features/windows/"
                                                "windows_preview/qml/Root.qml")));
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("preview"), QVariant::fromValue(running.root.get())}});
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        qWarning("vamunet: the main screen could not be built: %s",
                 qPrintable(component.errorString()));
        delete made;
        return false;
    }
    running.content.reset(item);
    if (QQuickWindow* window = embedding.window) {
        window->setTitle(running.root->title());
        item->setParentItem(window->contentItem());
        // The content follows the window, which may not be shown (or sized inside) yet.
        item->setSize(QSizeF(window->width(), window->height()));
        QObject::connect(window, &QWindow::widthChanged, item,
                         [item](int w) { item->setWidth(w); });
        QObject::connect(window, &QWindow::heightChanged, item,
                         [item](int h) { item->setHeight(h); });
    }
    return true;
}

// Hands the window to the host to show, and runs the rest of start-up after the first frame. A
// window that stays hidden draws no frame, so then the rest follows at once.
void showRoot(Running& running, Embedding& embedding) {
    tunnel::Tunnel* controller = running.tunnel.get();
    QQuickWindow* window = embedding.window;
    if (window && !controller->fields().startedHidden) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, controller,
            [controller] { controller->afterFirstFrame(); }, Qt::SingleShotConnection);
    } else {
        QMetaObject::invokeMethod(
            controller, [controller] { controller->afterFirstFrame(); }, Qt::QueuedConnection);
    }
    if (embedding.firstFrameReady) {
        embedding.firstFrameReady();
    }
}

std::unique_ptr<Running>& current() {
    static std::unique_ptr<Running> running;
    return running;
}

// What shut down, kept until the process ends and never freed: a coroutine of the controller
// or of a service page may still wait on a host reply or a transfer, and when that resumes it
// must find its owner disposed, not destroyed.
std::vector<std::unique_ptr<Running>>& retired() {
    static auto* kept = new std::vector<std::unique_ptr<Running>>;
    return *kept;
}

async::Task<void> run(Embedding embedding, std::vector<std::string> arguments) {
    current() = std::make_unique<Running>();
    current()->startup.start();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, current().get(),
                     [] { shutdown(); });
    Running& running = *current();
    running.host = std::make_unique<channel::MethodChannel>(*embedding.messenger, kChannel);

    const bool hostReady = co_await checkWindowsPreviewHost(*running.host);
    if (current().get() != &running) {
        co_return;  // shut down meanwhile
    }
    if (has(arguments, "--vamu-preview-smoke")) {
        const int code = hostReady ? 0 : kSmokeIncompatibleExit;
        if (embedding.exit) {
            embedding.exit(code);
        } else {
            QCoreApplication::exit(code);
        }
        co_return;
    }
    running.launchedAtLogon = has(arguments, "--startup");
    if (!buildRoot(running, embedding, hostReady)) {
        co_return;
    }
    co_await running.tunnel->hideForHiddenStart();
    if (current().get() != &running) {
        co_return;  // shut down meanwhile
    }
    showRoot(running, embedding);
}

}  // namespace

void main(Embedding embedding, std::vector<std::string> arguments) {
    async::spawn(run(std::move(embedding), std::move(arguments)));
}

void shutdown() {
    std::unique_ptr<Running> running = std::move(current());
    if (!running) {
        return;
    }
    QObject::disconnect(QCoreApplication::instance(), nullptr, running.get(), nullptr);
    running->content.reset();
    running->root.reset();
    running->engine.reset();
    if (running->tunnel) {
        running->tunnel->dispose();
    }
    // The host's messenger may go once the loop has ended; nothing retired reaches it again.
    if (running->host) {
        running->host->close();
    }
    retired().push_back(std::move(running));
}

const tunnel::Tunnel* controller() {
    return current() ? current()->tunnel.get() : nullptr;
}

}  // namespace vamu::app
