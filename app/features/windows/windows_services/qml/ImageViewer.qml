import QtQuick
import QtQuick.Controls

// The picture of a chat attachment over most of the window, decoded 1280 pixels wide. The wheel
// and a pinch zoom it around the pointer, dragging pans it, and a click outside closes it.
Popup {
    id: viewer
    objectName: "imageViewer"
    property var services
    property var colors
    readonly property var shown: services.viewer
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width * 0.9 : 800
    height: parent ? parent.height * 0.9 : 600
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: services.closeViewer()
    onAboutToShow: flick.reset()
    Overlay.modal: Rectangle { color: Qt.alpha(viewer.colors.scrim, 0.7) }
    background: Rectangle {
        color: viewer.colors.surface
        radius: viewer.colors.dialogRadius
    }

    // Opened and closed from the model's state, as the confirmation is.
    function follow() {
        if (services.viewer.open === true) open()
        else close()
    }
    Component.onCompleted: follow()
    Connections {
        target: viewer.services
        function onViewerChanged() { viewer.follow() }
    }

    contentItem: Flickable {
        id: flick
        objectName: "viewerFlick"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        property real zoom: 1
        readonly property real maxZoom: 8

        function reset() {
            zoom = 1
            contentWidth = width
            contentHeight = height
            contentX = 0
            contentY = 0
        }
        // `center` in content coordinates: the point under it stays where it is.
        function zoomTo(next, center) {
            next = Math.max(1, Math.min(maxZoom, next))
            if (next === zoom) return
            resizeContent(width * next, height * next, center)
            zoom = next
            returnToBounds()
        }
        onWidthChanged: if (zoom === 1) reset()
        onHeightChanged: if (zoom === 1) reset()

        PinchArea {
            width: flick.contentWidth
            height: flick.contentHeight
            property real startZoom: 1
            onPinchStarted: startZoom = flick.zoom
            onPinchUpdated: (pinch) => flick.zoomTo(startZoom * pinch.scale, pinch.center)
            Image {
                id: picture
                objectName: "viewerImage"
                anchors.fill: parent
                anchors.margins: 8
                source: viewer.shown.image || ""
                sourceSize.width: 1280
                fillMode: Image.PreserveAspectFit
                asynchronous: false
                smooth: true
                mipmap: true
            }
            WheelHandler {
                objectName: "viewerWheel"
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: (event) => {
                    const step = event.angleDelta.y / 120
                    flick.zoomTo(flick.zoom * Math.pow(1.25, step), Qt.point(event.x, event.y))
                }
            }
        }
    }
}
