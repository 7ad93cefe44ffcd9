import QtQuick 2.12
import "../.."
import ".." as Items

// A message box: what happened, and OK. Its owner opens it with the message's details and it
// closes itself at OK.
Rectangle {
    id: box

    property bool open: false
    property alias title: heading.text
    property alias message: body.text
    property bool warning: false

    signal acknowledged()

    Identifiers { id: ids }

    visible: open
    width: 640
    height: Math.max(260, body.y + body.height + 120)
    radius: 8
    color: ids.panel
    border.color: warning ? ids.warning : ids.selection
    border.width: 2

    MouseArea { anchors.fill: parent }

    Text {
        id: heading
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
        wrapMode: Text.Wrap
        color: ids.text
        font.pixelSize: 26
        font.bold: true
    }
    Text {
        id: body
        anchors { left: parent.left; right: parent.right; top: heading.bottom; margins: 24 }
        wrapMode: Text.Wrap
        color: ids.dimText
        font.pixelSize: 22
    }
    Items.Button {
        objectName: box.objectName.length > 0 ? box.objectName + "Ok" : ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        text: qsTr("OK")
        onClicked: {
            box.open = false
            box.acknowledged()
        }
    }
}
