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

    VIcon { Layout.alignment: Qt.AlignTop; Layout.topMargin: 4; name: row.icon; color: row.colors.muted }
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
            font.pixelSize: 13
            lineHeight: 1.3
        }
    }
    Item {
        id: slot
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
}
