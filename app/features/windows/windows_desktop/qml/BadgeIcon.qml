import QtQuick

// A page icon with its count badge; the badge shows only when the count is above 0.
Item {
    id: root
    property string name
    property color color
    property int badge: 0
    property bool badgeVisible: false
    property var colors
    implicitWidth: 24
    implicitHeight: 24

    VIcon { anchors.centerIn: parent; name: root.name; color: root.color }
    Rectangle {
        objectName: "badge"
        visible: root.badgeVisible
        x: 13
        y: -5
        height: 17
        width: Math.max(17, count.implicitWidth + 9)
        radius: 8.5
        color: root.colors.badge
        Text {
            id: count
            anchors.centerIn: parent
            text: root.badge
            color: root.colors.onBadge
            font.pixelSize: 11
            font.weight: Font.Bold
        }
    }
}
