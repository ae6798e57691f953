import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vamunet

// Support Chat: the conversation picker, the conversation held at its bottom end so the newest
// message is in view, and the composer row. What it shows and what may be clicked comes from
// the services' chat model; the picker navigates through the desktop layout.
ColumnLayout {
    id: page
    property var model
    property var layout
    property var colors
    readonly property var chat: model.chat
    readonly property var t: model.texts
    readonly property bool replyEnabled: chat.replyEnabled === true
    spacing: 12

    ComboBox {
        id: picker
        objectName: "chatPicker"
        visible: page.chat.pickerShown === true
        Layout.fillWidth: true
        enabled: page.chat.pickerEnabled === true
        model: page.chat.pickerItems
        textRole: "label"
        currentIndex: page.chat.pickerIndex
        Material.accent: page.colors.primary
        Material.foreground: page.colors.text
        implicitHeight: 48
        background: Rectangle {
            radius: page.colors.searchRadius
            color: page.colors.fill
            border.color: picker.activeFocus ? page.colors.primary : page.colors.border
        }
        onActivated: (index) => {
            const item = page.chat.pickerItems[index]
            // The choice is the layout's to make; the shown item follows the model again.
            currentIndex = Qt.binding(() => page.chat.pickerIndex)
            page.layout.navigate(2, item.id)
        }
        contentItem: Label {
            leftPadding: 14
            rightPadding: picker.indicator ? picker.indicator.width : 0
            text: picker.displayText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            color: page.colors.text
            font.pixelSize: 15
        }
        // The list opens below the field, on the surface colour, so the field's text stays readable.
        popup: Popup {
            objectName: "chatPickerList"
            y: picker.height + 4
            width: picker.width
            height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
            padding: 6
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: picker.popup.visible ? picker.delegateModel : null
                currentIndex: picker.highlightedIndex
                boundsBehavior: Flickable.StopAtBounds
                ScrollIndicator.vertical: ScrollIndicator {}
            }
            background: Rectangle {
                color: page.colors.surface
                radius: 12
                border.color: page.colors.border
            }
        }
        delegate: ItemDelegate {
            objectName: "chatPickerItem_" + index
            width: picker.width
            highlighted: picker.highlightedIndex === index
            contentItem: Label {
                text: modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: page.colors.text
                font.pixelSize: 15
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "chatMessages"
            anchors.fill: parent
            visible: page.chat.messagesShown === true
            clip: true
            // The rows come newest first: laid out from the bottom up, the newest message sits at
            // the bottom and older ones scroll away upwards.
            verticalLayoutDirection: ListView.BottomToTop
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            model: page.model.chatMessages
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: row
                required property var entry
                required property int index
                readonly property bool mine: entry.mine === true
                readonly property real inner: Math.min(500, list.width - 48) - 28
                width: list.width - 12
                height: bubble.height
                Rectangle {
                    id: bubble
                    objectName: "chatBubble_" + row.index
                    anchors.right: row.mine ? parent.right : undefined
                    anchors.left: row.mine ? undefined : parent.left
                    width: content.width + 28
                    height: content.implicitHeight + 20
                    radius: 16
                    color: row.mine ? page.colors.primaryContainer : page.colors.surfaceContainerHigh
                    readonly property color ink: row.mine ? page.colors.onPrimaryContainer
                                                          : page.colors.text
                    ColumnLayout {
                        id: content
                        x: 14
                        y: 10
                        spacing: 4
                        width: Math.min(row.inner, Math.max(measure.implicitWidth + 2,
                                                            time.implicitWidth,
                                                            views.implicitWidth))
                        // The body's width on one line: a short message keeps a small bubble.
                        Text {
                            id: measure
                            visible: false
                            text: body.text
                            textFormat: Text.PlainText
                            font: body.font
                        }
                        TextEdit {
                            id: body
                            objectName: "chatBody_" + row.index
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: row.entry.body
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: bubble.ink
                            selectionColor: Qt.alpha(page.colors.primary, 0.3)
                            selectedTextColor: bubble.ink
                            font.pixelSize: 15
                        }
                        ColumnLayout {
                            id: views
                            spacing: 0
                            Repeater {
                                model: row.entry.attachments
                                delegate: Button {
                                    id: view
                                    objectName: "chatViewImage_" + row.index + "_" + index
                                    flat: true
                                    enabled: !page.model.taskRunning
                                    leftPadding: 8
                                    rightPadding: 12
                                    Material.foreground: bubble.ink
                                    contentItem: RowLayout {
                                        spacing: 8
                                        VIcon {
                                            size: 20
                                            name: "image"
                                            color: view.enabled ? page.colors.primary
                                                                : page.colors.disabled
                                        }
                                        Label {
                                            text: page.t.viewImage
                                            color: view.enabled ? page.colors.primary
                                                                : page.colors.disabled
                                            font.pixelSize: 14
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                    onClicked: page.model.viewImageClicked(modelData)
                                }
                            }
                        }
                        Label {
                            id: time
                            objectName: "chatTime_" + row.index
                            visible: text !== ""
                            text: row.entry.time
                            color: Qt.alpha(bubble.ink, 0.7)
                            font.pixelSize: page.colors.labelSize || 12
                        }
                    }
                }
            }
        }
        Label {
            objectName: "chatEmpty"
            visible: page.chat.messagesShown !== true
            anchors.centerIn: parent
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.chat.emptyText
            color: page.colors.muted
            font.pixelSize: 16
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        RoundButton {
            id: addImage
            objectName: "chatAddImage"
            enabled: page.replyEnabled
            flat: true
            implicitWidth: 44
            implicitHeight: 44
            Accessible.name: page.t.addImage
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: page.t.addImage
            contentItem: Item {
                VIcon {
                    anchors.centerIn: parent
                    name: "addImage"
                    color: addImage.enabled ? page.colors.primary : page.colors.disabled
                }
            }
            onClicked: page.model.addImageClicked()
        }
        TextField {
            id: composer
            objectName: "chatComposer"
            Layout.fillWidth: true
            implicitHeight: 44
            topInset: 0
            bottomInset: 0
            leftPadding: 16
            rightPadding: 16
            topPadding: 0
            bottomPadding: 0
            enabled: page.replyEnabled
            text: page.model.composer
            placeholderText: page.t.messageHint
            maximumLength: 4000
            color: page.colors.text
            placeholderTextColor: page.colors.muted
            selectionColor: Qt.alpha(page.colors.primary, 0.3)
            selectedTextColor: page.colors.text
            font.pixelSize: 15
            verticalAlignment: TextInput.AlignVCenter
            onTextEdited: page.model.setComposer(text)
            onAccepted: page.model.sendClicked()
            background: Rectangle {
                radius: page.colors.searchRadius
                color: page.colors.fill
                border.color: composer.activeFocus ? page.colors.primary : page.colors.border
            }
        }
        RoundButton {
            id: send
            objectName: "chatSend"
            enabled: page.replyEnabled
            implicitWidth: 48
            implicitHeight: 48
            Accessible.name: page.t.send
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: page.t.send
            background: Rectangle {
                radius: width / 2
                color: send.enabled ? page.colors.primary : Qt.alpha(page.colors.text, 0.12)
            }
            contentItem: Item {
                VIcon {
                    anchors.centerIn: parent
                    size: 22
                    name: "send"
                    color: send.enabled ? page.colors.onPrimary : page.colors.disabled
                }
            }
            onClicked: page.model.sendClicked()
        }
    }
}
