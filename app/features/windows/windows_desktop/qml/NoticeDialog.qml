import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The one-time Notice: the service's announcement as plain, scrollable text. "Got it" confirms
// it; clicking outside or Escape closes it unconfirmed, so it comes back.
Popup {
    id: dialog
    objectName: "noticeDialog"
    // A popup sits on the overlay, outside the frame whose font keeps labels as written.
    font.capitalization: Font.MixedCase
    property var services
    property var colors
    property string body
    property bool confirmed: false

    function ask(text) {
        body = text
        confirmed = false
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, parent ? parent.width - 48 : 520)
    modal: true
    // Takes the focus when it opens, so Escape reaches it.
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: services.noticeClosed(confirmed)
    background: Rectangle {
        color: dialog.colors.surface
        radius: dialog.colors.dialogRadius
        border.color: dialog.colors.border
    }

    contentItem: ColumnLayout {
        objectName: "noticeContent"
        spacing: 16
        Label {
            objectName: "noticeTitle"
            text: dialog.services.texts.notice
            color: dialog.colors.text
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Flickable {
            id: scroller
            objectName: "noticeScroller"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(noticeText.implicitHeight,
                                             dialog.parent ? dialog.parent.height - 260 : 360)
            clip: true
            contentWidth: width
            contentHeight: noticeText.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Label {
                id: noticeText
                objectName: "noticeText"
                width: scroller.width
                text: dialog.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: dialog.colors.text
                font.pixelSize: 15
                lineHeight: 1.35
            }
        }
        FilledButton {
            objectName: "noticeGotIt"
            Layout.alignment: Qt.AlignRight
            colors: dialog.colors
            text: dialog.services.texts.gotIt
            onClicked: {
                dialog.confirmed = true
                dialog.close()
            }
        }
    }

    Connections {
        target: dialog.services
        function onNoticeRequested(text) { dialog.ask(text) }
    }
}
