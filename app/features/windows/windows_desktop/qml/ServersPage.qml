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
    TextField {
        id: search
        objectName: "serverSearch"
        Layout.fillWidth: true
        implicitHeight: 44
        topInset: 0
        bottomInset: 0
        leftPadding: 44
        rightPadding: 16
        topPadding: 0
        bottomPadding: 0
        text: page.s.search
        placeholderText: page.t.searchServers
        color: page.c.text
        placeholderTextColor: page.c.muted
        selectionColor: Qt.alpha(page.c.primary, 0.3)
        selectedTextColor: page.c.text
        font.pixelSize: 15
        verticalAlignment: TextInput.AlignVCenter
        onTextEdited: page.model.setSearch(text)
        Keys.onEscapePressed: { clear(); page.model.setSearch("") }
        background: Rectangle {
            radius: page.c.searchRadius
            color: page.c.fill
            border.color: search.activeFocus ? page.c.primary : page.c.border
            VIcon {
                anchors.verticalCenter: parent.verticalCenter
                x: 14
                size: 20
                name: "search"
                color: page.c.muted
            }
        }
    }
    Label {
        objectName: "noMatchingServers"
        visible: page.s.noMatch
        Layout.leftMargin: 4
        text: page.t.noMatchingServers
        color: page.c.muted
        font.pixelSize: 15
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
            height: page.model.serverListHeight(page.windowHeight, page.s.count)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: page.model.serverRowModel
            // Always drawn while the list holds more than it shows, so the rows below are found.
            ScrollBar.vertical: ScrollBar {
                objectName: "serverScrollBar"
                policy: list.visibleArea.heightRatio < 0.999 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                contentItem: Rectangle {
                    implicitWidth: 6
                    radius: 3
                    color: Qt.alpha(page.c.muted, 0.55)
                }
            }
            delegate: ItemDelegate {
                id: row
                objectName: "serverRow_" + entry.id
                width: ListView.view.width
                height: 56
                topPadding: 0
                bottomPadding: 0
                enabled: entry.enabled
                onClicked: page.model.chooseServer(entry.id)
                background: Rectangle {
                    color: entry.selected ? page.c.selectedRow
                                              : row.hovered ? Qt.alpha(page.c.onSurface, 0.05) : "transparent"
                    radius: page.c.cardRadius - 1
                }
                contentItem: RowLayout {
                    spacing: 14
                    // Clicks are ignored while a load, connect or stop runs; the row says so.
                    opacity: row.enabled ? 1 : 0.45
                    FlagIcon {
                        Layout.leftMargin: 6
                        source: entry.flag
                        label: entry.flagLabel
                        globeColor: page.c.muted
                        outlineColor: page.c.outlineVariant
                    }
                    // Line heights in units, so that title and subtitle fit the 56-unit row.
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: false
                        spacing: 1
                        Label {
                            Layout.fillWidth: true
                            text: entry.name
                            elide: Text.ElideRight
                            color: page.c.text
                            font.pixelSize: page.c.listTitleSize
                            font.weight: Font.Bold
                            lineHeightMode: Text.FixedHeight
                            lineHeight: 20
                        }
                        Label {
                            visible: entry.connected
                            text: page.t.connected
                            color: page.c.connectedGreen
                            font.pixelSize: page.c.listSubtitleSize
                            lineHeightMode: Text.FixedHeight
                            lineHeight: Math.round(page.c.listSubtitleSize * page.c.listSubtitleLineHeight)
                        }
                    }
                    Label {
                        objectName: "latency_" + entry.id
                        Layout.rightMargin: 6
                        text: entry.latency
                        color: page.c[entry.latencyColor]
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
