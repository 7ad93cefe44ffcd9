import QtQuick 2.12
import Tessel 1.0
import "../.."
import ".." as Items
import "Utility" as Utility

// Asks before the player powers off.
Rectangle {
    id: box

    signal closeRequested()

    Identifiers { id: ids }

    objectName: "quitMessageBox"
    width: 560
    height: 260
    radius: 8
    color: ids.panel
    border.color: ids.warning
    border.width: 2

    Text {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 40 }
        color: ids.text
        font.pixelSize: 28
        text: qsTr("Power off the player?")
    }
    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 32 }
        spacing: 24
        Items.Button {
            objectName: "cancelQuit"
            text: qsTr("CANCEL")
            onClicked: box.closeRequested()
        }
        Items.Button {
            objectName: "confirmPowerOff"
            text: qsTr("POWER OFF")
            lit: true
            litColor: ids.warning
            litTextColor: ids.text
            onClicked: recordingGuard.requestQuit(QuitReasons.Poweroff)
        }
    }

    // A running recording is asked about over this box before the player powers off.
    Utility.RecordingQuitHandler {
        id: recordingGuard
        anchors.centerIn: parent
        onQuitWithdrawn: box.closeRequested()
    }
}
