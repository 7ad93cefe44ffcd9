import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../Items/EmbeddedTextInput"

// The passphrase of the network being joined, typed on the touch keyboard (which comes up with
// it) or on a physical one, and shown as dots. CONNECT or the keyboard's ENTER send it.
Rectangle {
    id: login

    property string networkName
    property alias password: field.text

    signal connectRequested(string password)
    signal cancelRequested()

    Identifiers { id: ids }

    function open() {
        field.text = ""
        field.openKeyboard()
    }
    function send() {
        var typed = field.text
        field.closeKeyboard()
        field.text = ""
        connectRequested(typed)
    }
    function cancel() {
        field.closeKeyboard()
        field.text = ""
        cancelRequested()
    }

    objectName: "wifiLogin"
    width: 720
    height: 260
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2

    MouseArea { anchors.fill: parent }

    Text {
        id: heading
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        elide: Text.ElideRight
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: login.networkName.length > 0 ? qsTr("Password for %1").arg(login.networkName)
                                           : qsTr("Wi-Fi password")
    }
    EmbeddedTextInput {
        id: field
        anchors { left: parent.left; right: parent.right; top: heading.bottom; margins: 20 }
        inputName: "wifiPasswordField"
        placeholder: qsTr("Password")
        password: true
        onAccepted: login.send()
    }
    Row {
        anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
        spacing: 16
        Items.Button {
            objectName: "cancelWifiLogin"
            height: 60
            text: qsTr("CANCEL")
            onClicked: login.cancel()
        }
        Items.Button {
            objectName: "connectWifiLogin"
            height: 60
            text: qsTr("CONNECT")
            lit: true
            litColor: ids.selection
            enabled: field.text.length > 0
            onClicked: login.send()
        }
    }
}
