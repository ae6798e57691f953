import QtQuick
import QtQuick.Controls

// The transient message at the foot of the content area, floating above it in the fill colour.
// The newest message replaces the one shown.
Rectangle {
    id: toast
    objectName: "toast"
    property var colors: ({})
    property int shownMs: 4000

    function show(text) {
        label.text = text
        opacity = 1
        hideTimer.restart()
    }

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(label.implicitWidth + 48, parent.width - 48)
    height: label.implicitHeight + 28
    radius: colors.toastRadius
    color: colors.fill
    border.color: colors.border
    opacity: 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Text {
        id: label
        objectName: "toastText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, toast.parent.width - 96)
        wrapMode: Text.Wrap
        color: toast.colors.text
        font.pixelSize: 14
    }

    Timer {
        id: hideTimer
        interval: toast.shownMs
        onTriggered: toast.opacity = 0
    }
}
