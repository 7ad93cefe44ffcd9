import QtQuick 2.12
import Tessel 1.0
import "../.."
import ".." as Items
import "../Base" as Base
import "Utility" as Utility

// Asks before the player powers off.
Base.DialogBase {
    id: box

    Identifiers { id: ids }

    objectName: "quitMessageBox"
    width: 560
    height: 260
    warning: true

    Text {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 16 }
        color: ids.text
        font.pixelSize: 28
        text: qsTr("Power off the player?")
    }
    Row {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 8 }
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
