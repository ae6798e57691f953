import QtQuick

// A flat card: surface colour, 18-unit corners, a border in the border colour.
Rectangle {
    property var colors
    color: colors.surface
    radius: colors.cardRadius
    border.color: colors.border
    border.width: 1
}
