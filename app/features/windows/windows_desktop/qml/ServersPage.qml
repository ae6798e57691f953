import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Servers: the header row and the list of visible servers with their latency.
ColumnLayout {
    id: page
    property var model
    property real windowHeight
    readonly property var c: model.theme.colors
    readonly property var s: model.servers
    readonly property var t: model.texts
    spacing: 12

    Flow {
        Layout.fillWidth: true
        spacing: 10
        Label {
            objectName: "serversHeader"
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: page.s.header
            color: page.c.text
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Button {
            objectName: "bestServerButton"
            flat: true
            height: 40
            enabled: page.s.bestEnabled
            text: page.t.bestServer
            font.weight: Font.Bold
            Material.foreground: page.c.primary
            onClicked: page.model.chooseBest()
        }
        RoundButton {
            objectName: "refreshLatencyButton"
            width: 40
            height: 40
            flat: true
            enabled: page.s.refreshEnabled
            ToolTip.visible: hovered
            ToolTip.text: page.t.refreshLatency
            Accessible.name: page.t.refreshLatency
            onClicked: page.model.refreshLatency()
            contentItem: VIcon {
                name: "refresh"
                size: 20
                color: parent.enabled ? page.c.primary : page.c.disabled
            }
        }
        Label {
            objectName: "serversCaption"
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: page.s.caption
            color: page.c.muted
            font.pixelSize: 12
        }
    }
    Card {
        colors: page.c
        Layout.fillWidth: true
        Layout.preferredHeight: list.height + 2
        visible: page.s.count > 0
        ListView {
            id: list
            objectName: "serverList"
            x: 1
            y: 1
            width: parent.width - 2
            height: page.model.serverListHeight(page.windowHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: page.model.serverRowModel
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: row
                objectName: "serverRow_" + modelData.id
                width: ListView.view.width
                height: 56
                enabled: modelData.enabled
                onClicked: page.model.chooseServer(modelData.id)
                background: Rectangle {
                    color: modelData.selected ? Qt.alpha(page.c.primary, 0.10)
                                              : row.hovered ? Qt.alpha(page.c.onSurface, 0.05) : "transparent"
                    radius: page.c.cardRadius - 1
                }
                contentItem: RowLayout {
                    spacing: 14
                    FlagIcon {
                        Layout.leftMargin: 6
                        source: modelData.flag
                        label: modelData.flagLabel
                        globeColor: page.c.muted
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Label {
                            Layout.fillWidth: true
                            text: modelData.name
                            elide: Text.ElideRight
                            color: page.c.text
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        Label {
                            visible: modelData.connected
                            text: page.t.connected
                            color: page.c.connectedGreen
                            font.pixelSize: 13
                        }
                    }
                    Label {
                        Layout.rightMargin: 6
                        text: modelData.latency
                        color: modelData.latencyColor
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
