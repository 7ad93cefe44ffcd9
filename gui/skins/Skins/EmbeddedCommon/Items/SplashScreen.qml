import QtQuick 2.12
import ".."

// The player's start picture: its name and software version on black, with a line of what it
// is doing and the spinner while it is busy.
Rectangle {
    id: splash

    property string status: ""
    property bool busy: false

    Identifiers { id: ids }

    color: ids.background

    Column {
        id: identity
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: parent.height * 0.12 }
        spacing: 8
        Text {
            objectName: "splashName"
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.text
            font.pixelSize: 44
            font.bold: true
            text: Qt.application.displayName
        }
        Text {
            objectName: "splashVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.dimText
            font.pixelSize: 20
            text: Qt.application.version
        }
    }
    Column {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: parent.height * 0.1 }
        spacing: 16
        visible: splash.busy || splash.status.length > 0
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: splash.busy
            running: splash.busy
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.dimText
            font.pixelSize: 20
            text: splash.status
        }
    }
}
