import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The application frame. It follows the theme mode and holds the one main screen.
Item {
    id: root
    required property var preview

    Material.theme: preview.themeMode === 1 ? Material.Light
                  : preview.themeMode === 2 ? Material.Dark
                  : Material.System

    Rectangle {
        anchors.fill: parent
        color: root.Material.backgroundColor
        Behavior on color { ColorAnimation { duration: root.preview.themeAnimationMs } }
    }

    Loader {
        objectName: "home"
        anchors.fill: parent
        source: "WindowsTunnel.qml"
    }
}
