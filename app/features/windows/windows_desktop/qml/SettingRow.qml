import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of a settings card: icon, title, optional explanation and the control on the right.
RowLayout {
    id: row
    property var colors
    property string icon
    property string title
    property string explanation
    default property alias control: slot.data
    spacing: 14

    // Centred on a one-line row; beside the title's line when an explanation follows.
    VIcon {
        Layout.alignment: row.explanation === "" ? Qt.AlignVCenter : Qt.AlignTop
        Layout.topMargin: row.explanation === "" ? 0 : 1
        name: row.icon
        color: row.colors.muted
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.title
            wrapMode: Text.Wrap
            color: row.colors.text
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        Label {
            Layout.fillWidth: true
            visible: row.explanation !== ""
            text: row.explanation
            wrapMode: Text.Wrap
            color: row.colors.muted
            font.pixelSize: row.colors.listSubtitleSize
            // In units: a multiple of the font's own spacing would be far larger for Burmese.
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.round(row.colors.listSubtitleSize * row.colors.listSubtitleLineHeight)
        }
    }
    Item {
        id: slot
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
}
