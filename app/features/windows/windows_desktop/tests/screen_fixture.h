#pragma once
// The real root screen on the offscreen platform, bound to a desktop layout over a fake
// controller. The QML is loaded from the source tree through a module folder made for the test.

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
#include <filesystem>
#include <memory>

#include "app/features/windows/windows_desktop/desktop_layout.h"
#include "app/features/windows/windows_desktop/tests/fake_controller.h"

namespace vamu::desktop::testing {

inline const QString kAppDir = QString::fromStdString(std::filesystem::path(__FILE__)
                                                          .parent_path()
                                                          .parent_path()
                                                          .parent_path()
                                                          .parent_path()
                                                          .parent_path()
                                                          .string());

class Screen {
public:
    FakeController controller;
    ThemeModel theme;
    DesktopLayout layout{controller, theme};
    QQmlEngine engine;
    QQuickWindow window;
    QQmlPropertyMap preview;
    std::unique_ptr<QQuickItem> root;

    explicit Screen(int width, int height = 760) {
        makeModule();
        engine.addImportPath(modules_.path());
        engine.rootContext()->setContextProperty(QStringLiteral("desktop"), &layout);
        preview.insert(QStringLiteral("themeAnimationMs"), 0);
        QQmlComponent component(
            &engine, QUrl::fromLocalFile(modules_.path() +
                                         "/Vamunet/features/windows/windows_preview/qml/Root.qml"));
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

    bool save(const QString& path) {
        settle();
        return window.grabWindow().save(path);
    }

private:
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
