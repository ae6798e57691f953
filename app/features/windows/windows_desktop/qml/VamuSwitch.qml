import QtQuick
import QtQuick.Controls

// A switch in the window's colours: green track when on.
Switch {
    id: control
    property var colors
    padding: 0
    // The style sizes a switch by its content, which is empty here: size it by the track.
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding
    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        radius: 16
        opacity: control.enabled ? 1 : 0.45
        color: control.checked ? control.colors.switchTrackOn : control.colors.switchTrackOff
        border.color: control.checked ? control.colors.switchOutlineOn : control.colors.switchOutlineOff
        border.width: 2
        Rectangle {
            width: control.checked ? 24 : 16
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 8
            color: control.checked ? control.colors.switchThumbOn : control.colors.switchThumbOff
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}
}
