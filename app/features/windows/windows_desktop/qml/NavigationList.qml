import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The navigation list: product name, the five pages, the build line and the update button.
Item {
    id: nav
    property var model
    readonly property var c: model.theme.colors
    readonly property var t: model.texts
    signal chosen(int index)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        anchors.topMargin: 22
        spacing: 4

        Label {
            Layout.leftMargin: 12
            Layout.bottomMargin: 18
            text: nav.t.productName
            color: nav.c.primary
            font.pixelSize: 25
            font.weight: 800
            font.letterSpacing: -1
        }
        Repeater {
            model: nav.model.navigation
            delegate: ItemDelegate {
                id: entry
                objectName: "nav_" + index
                Layout.fillWidth: true
                implicitHeight: Math.max(48, title.implicitHeight + 20)
                enabled: nav.model.frame.navigationEnabled
                onClicked: nav.chosen(index)
                background: Rectangle {
                    radius: height / 2
                    color: modelData.selected ? nav.c.primaryContainer
                                              : entry.hovered ? Qt.alpha(nav.c.onSurface, 0.06) : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 14
                    BadgeIcon {
                        Layout.leftMargin: 4
                        name: modelData.icon
                        color: modelData.selected ? nav.c.onPrimaryContainer : nav.c.muted
                        badge: modelData.badge
                        badgeVisible: modelData.badgeVisible
                        colors: nav.c
                    }
                    Label {
                        id: title
                        Layout.fillWidth: true
                        text: modelData.title
                        elide: Text.ElideRight
                        color: !entry.enabled ? nav.c.disabled
                               : modelData.selected ? nav.c.onPrimaryContainer : nav.c.text
                        font.pixelSize: 15
                        font.weight: modelData.selected ? Font.Bold : Font.Medium
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
        Label {
            Layout.leftMargin: 12
            text: nav.t.buildLine
            color: nav.c.muted
            font.pixelSize: 12
        }
        Button {
            objectName: "updateButton"
            visible: nav.model.frame.updateLabel !== ""
            enabled: nav.model.frame.updateLabelEnabled
            flat: true
            text: nav.model.frame.updateLabel
            Material.foreground: nav.c.primary
            onClicked: nav.chosen(4)
        }
    }
}
