import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The two-button confirmation: a title, a text, an optional picture and "Back" / "Confirm". It
// opens whenever the desktop layout asks a question; every way of closing it but "Confirm"
// answers no.
Popup {
    id: dialog
    objectName: "confirmPopup"
    // A popup sits on the overlay, outside the frame whose font keeps labels as written.
    font.capitalization: Font.MixedCase
    property var model
    readonly property var c: model.theme.colors
    readonly property var q: model.confirmation
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, parent.width - 48)
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (model.confirmation.open === true) model.answerConfirmation(false)

    // Opened and closed from the question's state, never bound: a popup that closes itself
    // would drop a binding on its visibility.
    function follow() {
        if (model.confirmation.open === true) open()
        else close()
    }
    Component.onCompleted: follow()
    Connections {
        target: dialog.model
        function onConfirmationChanged() { dialog.follow() }
    }
    Material.accent: c.primary
    // A fade only: a dialog that grows into place moves its buttons under the pointer.
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 } }
    background: Rectangle {
        color: dialog.c.surface
        radius: dialog.c.dialogRadius
        border.color: dialog.c.border
    }

    contentItem: ColumnLayout {
        objectName: "confirmDialog"
        spacing: 16
        Label {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            text: dialog.q.title || ""
            wrapMode: Text.Wrap
            color: dialog.c.text
            font.pixelSize: 22
            font.weight: Font.Bold
        }
        Label {
            objectName: "confirmText"
            Layout.fillWidth: true
            text: dialog.q.text || ""
            wrapMode: Text.Wrap
            color: dialog.c.muted
            font.pixelSize: 15
        }
        ScrollView {
            objectName: "confirmImage"
            visible: (dialog.q.image || "") !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            clip: true
            Image {
                source: dialog.q.image || ""
                fillMode: Image.PreserveAspectFit
                width: dialog.availableWidth
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "confirmBack"
                flat: true
                text: dialog.q.back || ""
                Material.foreground: dialog.c.primary
                onClicked: dialog.model.answerConfirmation(false)
            }
            FilledButton {
                objectName: "confirmAccept"
                colors: dialog.c
                text: dialog.q.confirm || ""
                onClicked: dialog.model.answerConfirmation(true)
            }
        }
    }
}
