import QtQuick 2.12
import "../../.."
import "../../../../Common/StateNodes" as State

// The DJ's preferences carried on a drive: saved to the library's drive, so that another
// player finds them there, and loaded back from it.
Entry {
    id: entry

    readonly property string profiles: "/Client/Preferences/Profile/"

    State.QmlStateNode { id: save; path: entry.profiles + "SaveApplicationProfile" }
    State.QmlStateNode { id: load; path: entry.profiles + "LoadApplicationProfile" }

    title: qsTr("Preferences on the drive")
    detail: drive.hasDrive ? qsTr("Save them there, or load the ones saved there")
                           : qsTr("Insert a drive to save the preferences on it")

    Row {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 8
        EntryButton {
            objectName: entry.objectName + "Save"
            text: qsTr("SAVE")
            enabled: drive.hasDrive && save.available
            onClicked: save.trigger()
        }
        EntryButton {
            objectName: entry.objectName + "Load"
            text: qsTr("LOAD")
            enabled: drive.hasDrive && load.available
            onClicked: load.trigger()
        }
        DriveName {
            id: drive
            objectName: entry.objectName + "Drive"
            width: parent.width - x
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
