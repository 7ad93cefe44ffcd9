import QtQuick 2.12
import ".."

// The player's start picture: its name and software version on black, under what the screen
// built on it shows.
Rectangle {
    id: splash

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
}
