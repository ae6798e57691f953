import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The main screen. Its pages are built by the desktop layout once the controller exists; until
// then it is the empty frame of the window.
Item {
    objectName: "windowsTunnel"
}
