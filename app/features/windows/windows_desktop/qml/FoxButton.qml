import QtQuick

// The mascot connect button: hops while connecting, jumps once on connect, keeps the previous
// picture until the next one is decoded, and only takes clicks inside its circle.
Item {
    id: fox
    property bool connected
    property bool connecting
    property var model
    signal tapped()
    implicitWidth: 184
    implicitHeight: 168
    Accessible.role: Accessible.Button
    property string accessibleName: "Vamu"
    Accessible.name: accessibleName

    property real v: 0
    readonly property string state_: connected ? "connected" : connecting ? "connecting" : "disconnected"
    readonly property real lift: Math.sin(Math.PI * v) * model.foxAmplitude(connected)

    NumberAnimation on v {
        id: hop
        from: 0; to: 1; duration: 640
        running: false
    }

    function apply(motion) {
        hop.stop()
        if (motion === "repeat") { hop.loops = Animation.Infinite; hop.start() }
        else if (motion === "once") { hop.loops = 1; hop.start() }
        else v = 0
    }
    // The first values are the state the button is created in, not a change: coming back to
    // Home while connected must not jump again.
    property bool created: false
    Component.onCompleted: { created = true; if (connecting) apply("repeat") }
    onConnectedChanged: if (created) apply(model.foxMotion(connected, connecting))
    onConnectingChanged: if (created) apply(model.foxMotion(connected, connecting))

    // Two layers: the shown picture changes only once the new one is ready.
    property string shownSource: ""
    readonly property string wantedSource: "qrc:/assets/mascot/status/vamu-" + state_ + ".png"
    Image {
        id: next
        visible: false
        source: fox.wantedSource
        sourceSize.width: 450
        asynchronous: true
        onStatusChanged: if (status === Image.Ready) fox.shownSource = source
    }
    Image {
        objectName: "foxPicture"
        anchors.horizontalCenter: parent.horizontalCenter
        y: -fox.lift
        width: 184
        height: 168
        fillMode: Image.PreserveAspectFit
        sourceSize.width: 450
        source: fox.shownSource
        opacity: fox.enabled ? 1 : 0.55
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
    MouseArea {
        objectName: "foxArea"
        anchors.fill: parent
        cursorShape: fox.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        enabled: fox.enabled
        containmentMask: QtObject {
            function contains(point: point): bool {
                return fox.model.foxHit(point.x, point.y, fox.width, fox.height)
            }
        }
        onClicked: fox.tapped()
    }
}
