import QtQuick

// The scrolling announcement: copies of the styled text side by side, moving left 1 unit every
// 24 ms, stopped while hovered or when animations are off.
Item {
    id: ticker
    property string text
    property var model
    property color color
    readonly property var layout: model.ticker(measure.implicitWidth, measure.implicitHeight, width)
    property real v: 0
    implicitHeight: layout.height
    clip: true

    Text {
        id: measure
        visible: false
        text: ticker.text
        textFormat: Text.StyledText
        font.pixelSize: 15
    }
    HoverHandler { id: hover }

    FrameAnimation {
        running: ticker.model.animationsEnabled && !hover.hovered && ticker.visible
        onTriggered: ticker.v = (ticker.v + frameTime * 1000 / ticker.layout.loopMs) % 1
    }

    Text {
        visible: !ticker.model.animationsEnabled
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        text: ticker.text
        textFormat: Text.StyledText
        color: ticker.color
        font.pixelSize: 15
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Row {
        visible: ticker.model.animationsEnabled
        x: -ticker.v * ticker.layout.segmentWidth
        height: parent.height
        Repeater {
            model: ticker.layout.copies
            Text {
                width: ticker.layout.segmentWidth
                height: ticker.height
                verticalAlignment: Text.AlignVCenter
                text: ticker.text
                textFormat: Text.StyledText
                color: ticker.color
                font.pixelSize: 15
                wrapMode: Text.NoWrap
                Accessible.ignored: index > 0
            }
        }
    }
}
