import QtQuick

// The small flag of a server: 24 × 18 with rounded corners (the pictures are rounded when they
// are rendered) and a hairline outline, so that white flags keep their edge on white cards; or
// the globe when there is none or the picture cannot be loaded.
Item {
    id: root
    property string source
    property string label
    property color globeColor
    property color outlineColor
    implicitWidth: 24
    implicitHeight: 18
    Accessible.name: label

    Image {
        id: picture
        objectName: "flagPicture"
        anchors.fill: parent
        visible: status === Image.Ready
        source: root.source
        fillMode: Image.PreserveAspectCrop
        smooth: true
    }
    Rectangle {
        anchors.fill: parent
        visible: picture.visible
        radius: 3
        color: "transparent"
        border.width: 1
        border.color: root.outlineColor
    }
    VIcon {
        anchors.centerIn: parent
        visible: !picture.visible
        size: 21
        name: "globe"
        color: root.globeColor
    }
}
