import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vamunet

// Inbox: the Windows update row, "No messages" when there is nothing, and one card per
// message with its title (bold while unread), its selectable text and the mark-read button.
ColumnLayout {
    id: page
    property var model
    property var colors
    readonly property var inbox: model.inbox
    readonly property var t: model.texts
    spacing: 12

    Card {
        objectName: "inboxUpdateRow"
        visible: page.inbox.updateRow
        colors: page.colors
        Layout.fillWidth: true
        implicitHeight: updateRow.implicitHeight + 28
        RowLayout {
            id: updateRow
            anchors.fill: parent
            anchors.margins: 14
            anchors.leftMargin: 18
            spacing: 14
            VIcon { name: "update"; color: page.colors.primary }
            Label {
                Layout.fillWidth: true
                text: page.t.windowsUpdateAvailable
                wrapMode: Text.Wrap
                color: page.colors.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
    }
    Label {
        objectName: "inboxEmpty"
        visible: page.inbox.empty
        Layout.fillWidth: true
        Layout.topMargin: 48
        horizontalAlignment: Text.AlignHCenter
        text: page.t.noMessages
        color: page.colors.muted
        font.pixelSize: 15
    }
    Repeater {
        model: page.inbox.cards
        delegate: Card {
            objectName: "inboxCard_" + index
            colors: page.colors
            Layout.fillWidth: true
            implicitHeight: content.implicitHeight + 32
            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.margins: 16
                anchors.leftMargin: 20
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        objectName: "inboxTitle_" + index
                        Layout.fillWidth: true
                        text: modelData.title
                        wrapMode: Text.Wrap
                        color: page.colors.text
                        font.pixelSize: 16
                        font.weight: modelData.unread ? 700 : 500
                    }
                    RoundButton {
                        id: markRead
                        objectName: "markRead_" + index
                        visible: modelData.canMarkRead
                        enabled: !page.model.taskRunning
                        flat: true
                        implicitWidth: 40
                        implicitHeight: 40
                        property string tip: page.t.markRead
                        Accessible.name: tip
                        ToolTip.visible: hovered
                        ToolTip.delay: 400
                        ToolTip.text: tip
                        contentItem: Item {
                            VIcon {
                                anchors.centerIn: parent
                                name: "check"
                                color: markRead.enabled ? page.colors.primary : page.colors.disabled
                            }
                        }
                        onClicked: page.model.markReadClicked(modelData.id)
                    }
                }
                TextEdit {
                    objectName: "inboxBody_" + index
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: modelData.body
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: page.colors.text
                    selectionColor: Qt.alpha(page.colors.primary, 0.3)
                    selectedTextColor: page.colors.text
                    font.pixelSize: 14
                }
            }
        }
    }
}
