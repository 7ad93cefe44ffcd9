import QtQuick 2.12

// The licences of the software the player is built with, opened over the preferences.
Entry {
    id: entry

    signal openRequested()

    title: qsTr("Legal")
    detail: qsTr("Licences of the software inside the player")

    EntryButton {
        objectName: entry.objectName + "Button"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        text: qsTr("LICENCES")
        onClicked: entry.openRequested()
    }
}
