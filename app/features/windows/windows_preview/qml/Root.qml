import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vamunet.Desktop

// The application frame. It follows the theme mode and holds the one main screen.
Item {
    id: root
    required property var preview

    // The light or dark theme of the mode (the system mode follows the platform live).
    Material.theme: VamuTheme.dark ? Material.Dark : Material.Light
    Material.primary: VamuTheme.colors.primary
    Material.accent: VamuTheme.colors.primary
    Material.background: VamuTheme.colors.surface
    Material.foreground: VamuTheme.colors.text

    Rectangle {
        anchors.fill: parent
        color: VamuTheme.colors.background
    }

    Loader {
        objectName: "home"
        anchors.fill: parent
        source: "WindowsTunnel.qml"
    }
}
