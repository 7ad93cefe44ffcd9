import QtQuick 2.12
import "../.."
import ".." as Items
import "../Base" as Base

// A message box: what happened, and OK. Its owner opens it with the message's details and it
// closes itself at OK.
Base.DialogBase {
    id: box

    property bool open: false
    property alias message: body.text

    signal acknowledged()

    Identifiers { id: ids }

    visible: open
    width: 640
    height: Math.max(260, headerHeight + padding + body.height + 120)

    Text {
        id: body
        anchors { left: parent.left; right: parent.right; top: parent.top }
        wrapMode: Text.Wrap
        color: ids.dimText
        font.pixelSize: 22
    }
    Items.Button {
        objectName: box.objectName.length > 0 ? box.objectName + "Ok" : ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        text: qsTr("OK")
        onClicked: {
            box.open = false
            box.acknowledged()
        }
    }
}
