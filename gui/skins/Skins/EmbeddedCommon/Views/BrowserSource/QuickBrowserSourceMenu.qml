import QtQuick 2.12
import "../.."
import "../Common/DeviceList"

// The pop-up that picks the browser's source; choosing one closes it and opens the browser.
Rectangle {
    id: menu

    signal sourceChosen(string path)
    signal closeRequested()

    Identifiers { id: ids }

    objectName: "quickBrowserSourceMenu"
    color: ids.panel
    border.color: ids.selection
    border.width: 2
    radius: 8

    Text {
        id: title
        anchors { left: parent.left; top: parent.top; margins: 20 }
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: qsTr("Choose a source")
    }
    Text {
        objectName: "closeSourceMenu"
        anchors { right: parent.right; top: parent.top; margins: 20 }
        color: ids.dimText
        font.pixelSize: 26
        text: "\u2715"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: menu.closeRequested()
        }
    }
    DeviceList {
        anchors { left: parent.left; right: parent.right; top: title.bottom; bottom: parent.bottom; margins: 20 }
        onSourceChosen: menu.sourceChosen(path)
    }
}
