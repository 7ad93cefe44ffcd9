import QtQuick 2.12
import "../.."
import "../../Items" as Items

// What the streaming side is busy with (a login, a network check), keyed as the controller
// keys it: up from its show until its dismissal; CANCEL tells the controller the user gave up.
Rectangle {
    id: modal

    property var providers: null
    property string key
    property string caption
    property string subText

    Identifiers { id: ids }

    function show(newKey, newCaption, newSubText) {
        key = newKey
        caption = newCaption
        subText = newSubText
        visible = true
    }
    function dismiss(dismissedKey) {
        if (dismissedKey === key)
            visible = false
    }
    function cancel() {
        visible = false
        if (providers && typeof providers.streamingModalCancelled === "function")
            providers.streamingModalCancelled(key)
    }

    objectName: "streamingModal"
    visible: false
    color: "#99000000"

    Connections {
        target: modal.providers ? modal.providers : null
        ignoreUnknownSignals: true
        function onShowStreamingModal(key, caption, subText) { modal.show(key, caption, subText) }
        function onDismissStreamingModal(key) { modal.dismiss(key) }
    }

    MouseArea { anchors.fill: parent }

    // In the upper half, clear of the touch keyboard.
    Rectangle {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 60 }
        width: 640
        height: 260
        radius: 8
        color: ids.panel
        border.color: ids.selection
        border.width: 2

        Text {
            id: captionText
            objectName: "streamingModalCaption"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 26
            font.bold: true
            text: modal.caption
        }
        Text {
            anchors { left: parent.left; right: parent.right; top: captionText.bottom; margins: 20 }
            wrapMode: Text.WordWrap
            color: ids.dimText
            font.pixelSize: 22
            text: modal.subText
        }
        // A sweep while the work goes on.
        Rectangle {
            id: sweep
            anchors { left: parent.left; right: parent.right; bottom: cancelButton.top; margins: 20 }
            height: 6
            color: ids.button
            Rectangle {
                id: runner
                width: parent.width / 4
                height: parent.height
                color: ids.selection
                SequentialAnimation on x {
                    running: modal.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 0; to: sweep.width - runner.width; duration: 900 }
                    NumberAnimation { from: sweep.width - runner.width; to: 0; duration: 900 }
                }
            }
        }
        Items.Button {
            id: cancelButton
            objectName: "cancelStreamingModal"
            anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
            height: 60
            text: qsTr("CANCEL")
            onClicked: modal.cancel()
        }
    }
}
