import QtQuick 2.12
import "../.."
import "../../Items" as Items

// Why joining the network failed, as the controller reports it, until the user has read it.
Rectangle {
    id: failed

    property string reason

    signal closeRequested()

    Identifiers { id: ids }

    objectName: "wifiLoginFailed"
    width: 720
    height: 220
    radius: 8
    color: ids.panel
    border.color: ids.warning
    border.width: 2

    MouseArea { anchors.fill: parent }

    Text {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        wrapMode: Text.WordWrap
        color: ids.text
        font.pixelSize: 24
        text: failed.reason === "invalid-key" || failed.reason === "auth-failed"
              ? qsTr("The password is wrong.")
              : failed.reason === "lost-connection" ? qsTr("The connection to the network was lost.")
              : qsTr("The player could not connect to the network.")
    }
    Items.Button {
        objectName: "closeWifiLoginFailed"
        anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
        height: 60
        text: qsTr("OK")
        onClicked: failed.closeRequested()
    }
}
