import QtQuick 2.12

// Shown while the player starts; "GUI" is the splash window.
Rectangle {
    id: splash
    width: 800
    height: 480
    color: "black"
    property bool musicFolderUnreadable: false

    Connections {
        target: GUI
        function onLibraryDirectoryNotReadable() { splash.musicFolderUnreadable = true }
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            objectName: "statusMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            color: "white"
            font.pixelSize: 20
            text: splash.musicFolderUnreadable ? qsTr("Can't read your Music folder") : GUI.statusMsg
        }
        Rectangle {
            width: 400
            height: 6
            color: "#333333"
            Rectangle {
                objectName: "progressBar"
                width: parent.width * GUI.progress
                height: parent.height
                color: "#eac532"
            }
        }
        Rectangle {
            objectName: "quitButton"
            visible: splash.musicFolderUnreadable
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 48
            color: "#eac532"
            Text { anchors.centerIn: parent; text: qsTr("Quit") }
            MouseArea { anchors.fill: parent; onClicked: GUI.forceQuit() }
        }
    }
}
