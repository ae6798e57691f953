import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The filled button of the dialogs ("Confirm", "Got it"). Its fill is a plain rectangle: the
// style's raised background is a layer that some renderers leave out inside a popup, which
// showed the label on nothing.
Button {
    id: button
    property var colors
    leftPadding: 20
    rightPadding: 20
    Material.foreground: colors.onPrimary
    background: Rectangle {
        implicitHeight: 40
        radius: button.colors.filledButtonRadius
        color: button.down ? Qt.darker(button.colors.primary, 1.15) : button.colors.primary
    }
}
