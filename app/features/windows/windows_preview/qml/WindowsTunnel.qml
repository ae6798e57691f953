import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vamunet

// The main screen: the navigation (side panel from 730 units, a drawer below), the top bar,
// the progress strip and the current page, all read from the desktop layout.
Control {
    id: frame
    objectName: "windowsTunnel"
    // Labels are shown as written: the style would put every button's label in capitals.
    font.capitalization: Font.MixedCase
    readonly property var d: typeof desktop !== "undefined" ? desktop : null
    readonly property var s: typeof services !== "undefined" ? services : null
    readonly property var c: d ? d.theme.colors : ({})
    readonly property bool compact: d ? d.compactAt(width) : false
    readonly property var f: d ? d.frame : ({})

    Loader {
        anchors.fill: parent
        active: frame.d !== null
        sourceComponent: Item {
            Rectangle {
                anchors.fill: parent
                color: frame.c.background
            }
            Rectangle {
                id: side
                objectName: "sidePanel"
                visible: !frame.compact
                width: frame.f.sidePanelWidth
                height: parent.height
                // The theme's navigation colour: the navy of the dark pages, not the seed's grey.
                color: frame.c.navBackground
                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: frame.c.divider
                }
                NavigationList {
                    anchors.fill: parent
                    model: frame.d
                    onChosen: (index) => frame.d.navigate(index)
                }
            }
            Drawer {
                id: drawer
                objectName: "drawer"
                width: 260
                height: frame.height
                interactive: frame.compact
                font: frame.font
                onAboutToShow: if (!frame.compact) close()
                background: Rectangle { color: frame.c.navBackground }
                // A scrim that darkens the page behind in both themes.
                Overlay.modal: Rectangle { color: Qt.alpha(frame.c.scrim, 0.45) }
                NavigationList {
                    anchors.fill: parent
                    model: frame.d
                    onChosen: (index) => { drawer.close(); frame.d.navigate(index) }
                }
            }
            Connections {
                target: frame
                function onCompactChanged() { if (!frame.compact) drawer.close() }
            }

            Item {
                id: main
                anchors.fill: parent
                anchors.leftMargin: frame.compact ? 0 : side.width

                RowLayout {
                    id: topBar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: frame.compact ? 8 : 24
                    anchors.rightMargin: 16
                    height: 64
                    spacing: 6
                    component BarButton: RoundButton {
                        property string glyph
                        flat: true
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 13
                        contentItem: Item {
                            BadgeIcon {
                                anchors.centerIn: parent
                                name: parent.parent.glyph
                                color: parent.parent.enabled ? frame.c.text : frame.c.disabled
                                badge: parent.parent.badge
                                badgeVisible: parent.parent.badgeVisible
                                colors: frame.c
                            }
                        }
                        property int badge: 0
                        property bool badgeVisible: false
                    }
                    BarButton {
                        objectName: "menuButton"
                        visible: frame.compact
                        glyph: "menu"
                        Accessible.name: frame.d.texts.menu
                        onClicked: drawer.open()
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Label {
                            objectName: "pageTitle"
                            width: parent.width
                            // The baseline a third of the size below the bar's middle: Latin
                            // capitals and Burmese letters then centre on the buttons beside,
                            // whatever line spacing the script's font brings.
                            y: parent.height / 2 + font.pixelSize * 0.36 - baselineOffset
                            text: frame.f.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: frame.c.text
                            font.pixelSize: 22
                            font.weight: Font.Bold
                        }
                    }
                    BarButton {
                        objectName: "inboxButton"
                        visible: frame.f.showInbox
                        glyph: "notifications"
                        badge: frame.f.inboxBadge
                        badgeVisible: frame.f.inboxBadgeVisible
                        enabled: frame.f.navigationEnabled
                        Accessible.name: frame.d.texts.inbox
                        onClicked: frame.d.navigate(3)
                    }
                    BarButton {
                        objectName: "refreshButton"
                        visible: frame.f.showRefresh
                        enabled: frame.f.refreshEnabled
                        glyph: "refresh"
                        Accessible.name: frame.d.texts.refresh
                        onClicked: frame.d.refresh()
                    }
                }
                Item {
                    id: strip
                    anchors.top: topBar.bottom
                    width: parent.width
                    height: 2
                    ProgressBar {
                        objectName: "progressStrip"
                        anchors.fill: parent
                        visible: frame.f.progress
                        indeterminate: true
                        Material.accent: frame.c.primary
                    }
                    Rectangle {
                        visible: !frame.f.progress
                        width: parent.width
                        height: 1
                        color: frame.c.divider
                    }
                }
                Flickable {
                    id: scroller
                    visible: !chatBody.active
                    anchors.top: strip.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    clip: true
                    contentWidth: width
                    contentHeight: body.height + 48
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    Loader {
                        id: body
                        objectName: "pageBody"
                        y: 24
                        width: Math.min(frame.f.bodyMaxWidth, scroller.width - 48)
                        x: (scroller.width - width) / 2
                        sourceComponent: [homePage, serversPage, null, frame.s ? inboxPage : null,
                                          settingsPage][frame.f.page]
                    }
                }
                // Support Chat fills the height below the bar and scrolls its own conversation.
                Loader {
                    id: chatBody
                    objectName: "chatBody"
                    active: frame.f.page === 2 && frame.s !== null
                    anchors.top: strip.bottom
                    anchors.bottom: parent.bottom
                    anchors.topMargin: 16
                    anchors.bottomMargin: 16
                    width: Math.min(frame.f.bodyMaxWidth, parent.width - 48)
                    x: (parent.width - width) / 2
                    sourceComponent: ChatPage { model: frame.s; layout: frame.d; colors: frame.c }
                }
            }
            Toast {
                id: toast
                // Centred over the page, not over the side panel.
                parent: main
                colors: frame.c
                z: 10
                Connections {
                    target: frame.d
                    function onToast(text) { toast.show(text) }
                }
            }
            ConfirmDialog { model: frame.d }
            Component { id: homePage; HomePage { model: frame.d } }
            Component { id: serversPage; ServersPage { model: frame.d; windowHeight: frame.height } }
            Component { id: settingsPage; SettingsPage { model: frame.d } }
            Component { id: inboxPage; InboxPage { model: frame.s; colors: frame.c } }
            Loader {
                active: frame.s !== null
                sourceComponent: NoticeDialog { services: frame.s; colors: frame.c }
            }
            Loader {
                active: frame.s !== null
                sourceComponent: ImageViewer { services: frame.s; colors: frame.c }
            }
        }
    }
}
