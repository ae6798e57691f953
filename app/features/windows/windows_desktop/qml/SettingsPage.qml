import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Settings: Appearance, VPN connection, Windows startup and App updates.
ColumnLayout {
    id: page
    property var model
    readonly property var c: model.theme.colors
    readonly property var s: model.settings
    readonly property var t: model.texts
    spacing: 10

    component Heading: Label {
        Layout.topMargin: 10
        Layout.leftMargin: 4
        color: page.c.primary
        font.pixelSize: 14
        font.weight: Font.Bold
    }
    component Section: Card {
        default property alias rows: column.data
        colors: page.c
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 32
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 16
            spacing: 14
        }
    }
    component Choice: ComboBox {
        id: choice
        implicitWidth: 170
        implicitHeight: 40
        topInset: 0
        bottomInset: 0
        Material.background: page.c.fill
        Material.foreground: page.c.text
        Material.accent: page.c.primary
        // A filled, outlined field, so the drop-down reads as a control on the card.
        background: Rectangle {
            radius: page.c.fieldRadius
            color: page.c.fill
            border.color: choice.activeFocus || choice.hovered ? page.c.primary : page.c.border
        }
    }

    Heading { text: page.t.appearance }
    Section {
        SettingRow {
            Layout.fillWidth: true
            colors: page.c
            icon: "translate"
            title: page.t.language
            Choice {
                objectName: "languageBox"
                model: [page.t.english, page.t.burmese]
                currentIndex: page.s.burmese ? 1 : 0
                onActivated: (index) => page.model.setLanguage(index === 1)
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: page.c.border }
        SettingRow {
            Layout.fillWidth: true
            colors: page.c
            icon: "palette"
            title: page.t.theme
            Choice {
                objectName: "themeBox"
                model: [page.t.themeSystem, page.t.themeLight, page.t.themeDark]
                currentIndex: page.s.themeMode
                onActivated: (index) => page.model.setThemeMode(index)
            }
        }
    }

    Heading { text: page.t.vpnConnection }
    Section {
        SettingRow {
            Layout.fillWidth: true
            colors: page.c
            icon: "shield"
            title: page.t.killSwitch
            explanation: page.t.killSwitchExplain
            VamuSwitch {
                objectName: "killSwitch"
                colors: page.c
                checked: page.s.killSwitch
                enabled: page.s.killSwitchEnabled
                onToggled: { page.model.setKillSwitch(checked); checked = Qt.binding(() => page.s.killSwitch) }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: page.c.border }
        SettingRow {
            Layout.fillWidth: true
            colors: page.c
            icon: "bolt"
            title: page.t.autoConnect
            VamuSwitch {
                objectName: "autoConnect"
                colors: page.c
                checked: page.s.autoConnect
                onToggled: { page.model.setAutoConnect(checked); checked = Qt.binding(() => page.s.autoConnect) }
            }
        }
    }

    Heading { text: page.t.windowsStartup }
    Section {
        SettingRow {
            Layout.fillWidth: true
            colors: page.c
            icon: "window"
            title: page.t.startWithWindows
            VamuSwitch {
                objectName: "startWithWindows"
                colors: page.c
                checked: page.s.startWithWindows
                onToggled: { page.model.setStartWithWindows(checked); checked = Qt.binding(() => page.s.startWithWindows) }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: page.c.border; visible: page.s.startHiddenShown }
        SettingRow {
            Layout.fillWidth: true
            visible: page.s.startHiddenShown
            colors: page.c
            icon: "minimize"
            title: page.t.startMinimized
            VamuSwitch {
                objectName: "startHidden"
                colors: page.c
                checked: page.s.startHidden
                onToggled: { page.model.setStartHidden(checked); checked = Qt.binding(() => page.s.startHidden) }
            }
        }
    }

    Heading { text: page.t.appUpdates }
    Label {
        Layout.leftMargin: 4
        text: page.t.buildLine
        color: page.c.muted
        font.pixelSize: 15
    }
    Flow {
        Layout.fillWidth: true
        visible: page.s.updatesShown
        spacing: 8
        Button {
            objectName: "checkForUpdates"
            flat: true
            enabled: page.s.updateCheckEnabled
            text: page.t.checkForUpdates
            Material.foreground: page.c.primary
            leftPadding: 12
            contentItem: RowLayout {
                spacing: 8
                VIcon { size: 18; name: "refresh"; color: parent.parent.enabled ? page.c.primary : page.c.disabled }
                Label {
                    text: page.t.checkForUpdates
                    color: parent.parent.enabled ? page.c.primary : page.c.disabled
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
            onClicked: page.model.checkForUpdates()
        }
        Button {
            objectName: "updateAction"
            visible: page.s.updateButtonShown
            enabled: page.s.updateButtonEnabled
            highlighted: true
            Material.background: page.c.primary
            leftPadding: 16
            rightPadding: 20
            contentItem: RowLayout {
                spacing: 8
                VIcon { size: 18; name: page.s.updateButtonIcon; color: page.c.onPrimary }
                Label {
                    objectName: "updateActionLabel"
                    text: page.s.updateButtonLabel
                    color: page.c.onPrimary
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
            onClicked: page.model.updateAction()
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: page.s.downloading
        spacing: 12
        ProgressBar {
            objectName: "downloadProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: page.s.downloadProgress
            Material.accent: page.c.primary
        }
        Label {
            text: Math.floor(page.s.downloadProgress * 100) + " %"
            color: page.c.muted
            font.pixelSize: 13
        }
    }
    TextEdit {
        objectName: "updateMessage"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: page.s.updateMessage !== ""
        text: page.s.updateMessage
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: page.c.text
        font.pixelSize: 14
    }
    Item { Layout.preferredHeight: 16 }
}
