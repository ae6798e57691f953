import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Home: banner, headline, timer, the mascot, its text button, the server button, traffic and
// the shortcut row.
ColumnLayout {
    id: page
    property var model
    readonly property var c: model.theme.colors
    readonly property var h: model.home
    readonly property var t: model.texts
    spacing: 14

    Card {
        objectName: "bannerCard"
        visible: page.h.bannerVisible
        colors: page.c
        Layout.fillWidth: true
        implicitHeight: tickerRow.implicitHeight + 24
        RowLayout {
            id: tickerRow
            anchors.fill: parent
            anchors.margins: 12
            anchors.leftMargin: 16
            spacing: 12
            VIcon { name: "campaign"; color: page.c.primary }
            BannerTicker {
                Layout.fillWidth: true
                text: page.h.bannerTicker
                model: page.model
                color: page.c.text
            }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: bannerDialog.open() }
    }
    Popup {
        id: bannerDialog
        objectName: "bannerDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(560, parent ? parent.width - 48 : 560)
        height: Math.min(bannerBody.implicitHeight + 48, parent ? parent.height - 96 : 400)
        modal: true
        padding: 24
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: page.c.surface
            radius: page.c.dialogRadius
            border.color: page.c.border
        }
        contentItem: Flickable {
            clip: true
            contentHeight: bannerBody.implicitHeight
            Label {
                id: bannerBody
                width: parent.width
                text: page.h.bannerFull
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                color: page.c.text
                font.pixelSize: 15
                // In units: a multiple of the font's own spacing would be far larger for Burmese.
                lineHeightMode: Text.FixedHeight
                lineHeight: page.c.bodyLineHeight * 15
            }
        }
    }

    Label {
        objectName: "headline"
        Layout.fillWidth: true
        Layout.topMargin: 12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.h.headline
        color: page.c[page.h.headlineColor]
        font.pixelSize: 18
        font.weight: 600
    }
    Label {
        objectName: "timer"
        Layout.alignment: Qt.AlignHCenter
        text: page.model.timer
        color: page.h.timerActive ? page.c.text : page.c.disabled
        font.pixelSize: 32
        font.weight: Font.Bold
    }
    FoxButton {
        objectName: "foxButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        model: page.model
        connected: page.h.connected
        connecting: page.h.connecting
        accessibleName: page.h.foxName
        enabled: page.h.actionEnabled
        onTapped: page.model.homeAction()
    }
    Button {
        objectName: "homeActionButton"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        enabled: page.h.actionEnabled
        text: page.h.actionLabel
        font.pixelSize: 15
        font.weight: Font.DemiBold
        Material.foreground: page.c.primary
        onClicked: page.model.homeAction()
    }
    Button {
        id: serverButton
        objectName: "serverButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: Math.min(420, page.width)
        implicitHeight: 50
        leftPadding: 18
        rightPadding: 18
        onClicked: page.model.navigate(1)
        background: Rectangle {
            radius: 16
            color: serverButton.hovered ? Qt.alpha(page.c.primary, 0.06) : "transparent"
            border.color: page.c.border
        }
        contentItem: RowLayout {
            spacing: 10
            FlagIcon {
                source: page.h.serverFlag
                label: page.h.serverFlagLabel
                globeColor: page.c.muted
                outlineColor: page.c.outlineVariant
            }
            Label {
                Layout.fillWidth: true
                Layout.maximumWidth: 260
                text: page.h.serverName
                elide: Text.ElideRight
                color: page.c.text
                font.pixelSize: 15
                font.weight: Font.Bold
            }
            Label { text: "  ·  "; color: page.c.muted; font.pixelSize: 15 }
            Label {
                objectName: "serverLatency"
                text: page.h.serverLatency
                color: page.c[page.h.serverLatencyColor]
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Label { text: "  ›"; color: page.c.muted; font.pixelSize: 17 }
        }
    }
    Label {
        objectName: "traffic"
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: page.h.traffic
        color: page.c.text
        font.pixelSize: 17
        font.weight: Font.Bold
    }
    Flow {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 16
        spacing: 8
        Button {
            id: chatShortcut
            objectName: "supportShortcut"
            enabled: page.h.shortcutEnabled
            onClicked: page.model.navigate(2)
            leftPadding: 16
            rightPadding: 18
            // The style insets the background by 6 units at top and bottom, which Burmese text,
            // taller than Latin, overflows: the background takes the whole button instead.
            topInset: 0
            bottomInset: 0
            implicitHeight: Math.max(44, implicitContentHeight + 12)
            background: Rectangle {
                radius: 12
                color: page.c.fill
                border.color: page.c.border
                opacity: chatShortcut.enabled ? 1 : 0.6
            }
            contentItem: RowLayout {
                spacing: 10
                BadgeIcon {
                    name: "chat"
                    color: chatShortcut.enabled ? page.c.primary : page.c.disabled
                    badge: page.h.chatBadge
                    badgeVisible: page.h.chatBadgeVisible
                    colors: page.c
                }
                Label {
                    text: page.t.supportChat
                    color: chatShortcut.enabled ? page.c.text : page.c.disabled
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
            }
        }
    }
}
