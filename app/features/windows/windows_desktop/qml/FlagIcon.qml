import QtQuick

// The small flag of a server: 24 × 18 with rounded corners, or the globe when there is none or
// the picture cannot be loaded.
Item {
    id: root
    property string source
    property string label
    property color globeColor
    implicitWidth: 24
    implicitHeight: 18
    Accessible.name: label

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 3
        clip: true
        color: "transparent"
        visible: picture.status === Image.Ready
        Image {
            id: picture
            anchors.fill: parent
            source: root.source
            fillMode: Image.PreserveAspectCrop
            smooth: true
        }
    }
    VIcon {
        anchors.centerIn: parent
        visible: !frame.visible
        size: 21
        name: "globe"
        color: root.globeColor
    }
}
