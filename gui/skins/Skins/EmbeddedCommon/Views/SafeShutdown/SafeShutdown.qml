import QtQuick 2.12
import Tessel 1.0
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// The screen over everything once the player has started to quit ("/Client/Quit"): what it
// is doing, by the reason it quits for, and that it must be left alone until it is done (the
// library and the recordings are still being written). Hidden otherwise.
Rectangle {
    id: view

    readonly property bool quitting: quit.on
    // Read when the quit starts: the reason is stored before "/Client/Quit" is switched on.
    readonly property int reason: quitting && typeof Tessel.quitReason === "function" ? Tessel.quitReason() : QuitReasons.Poweroff

    function heading(reason) {
        switch (reason) {
        case QuitReasons.Reboot:
        case QuitReasons.TestApp:
        case QuitReasons.ControllerMode:
            return qsTr("Restarting\u2026")
        case QuitReasons.UpdateFromLoader:
        case QuitReasons.UpdateFromFile:
        case QuitReasons.UpdateFirmware:
            return qsTr("Preparing the update\u2026")
        default:
            return qsTr("Shutting down\u2026")
        }
    }

    objectName: "safeShutdown"
    visible: quitting
    color: ids.background

    Identifiers { id: ids }
    State.QmlStateNode { id: quit; path: "/Client/Quit" }

    // Nothing under it takes a touch any more.
    MouseArea { anchors.fill: parent }

    Column {
        anchors.centerIn: parent
        spacing: 24
        Text {
            objectName: "safeShutdownMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.text
            font.pixelSize: 40
            font.bold: true
            text: view.heading(view.reason)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            color: ids.dimText
            font.pixelSize: 22
            text: qsTr("Do not switch the player off or remove a drive.")
        }
        Items.Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            running: view.quitting
        }
    }
}
