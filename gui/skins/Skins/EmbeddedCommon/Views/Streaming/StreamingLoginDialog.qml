import QtQuick 2.12
import "../.."
import "../../Items" as Items

// The login of a streaming service that takes a user name and a password: both typed on the
// touch keyboard, handed to the service's provider on LOG IN and cleared from the fields at
// once, whether the login is sent or cancelled.
StreamingDialog {
    id: dialog

    property var providers: null
    property string providerName
    readonly property var provider: providers && providerName.length > 0 && typeof providers.getProvider === "function"
                                    ? providers.getProvider(providerName) : null
    readonly property bool canLogin: provider !== null && provider !== undefined && typeof provider.login === "function"

    function open(name) {
        providerName = name
        user.text = ""
        password.text = ""
        visible = true
        user.openKeyboard()
    }
    function forget() {
        user.closeKeyboard()
        password.closeKeyboard()
        password.text = ""
        user.text = ""
    }
    function send() {
        if (!canLogin || user.text.length === 0 || password.text.length === 0)
            return
        var name = user.text
        var secret = password.text
        forget()
        visible = false
        provider.login(name, secret)
    }

    objectName: "streamingLoginDialog"
    title: providerName.length > 0 ? qsTr("Log in to %1").arg(providerName) : qsTr("Log in")
    closeName: "closeStreamingLogin"
    panelWidth: 960
    panelHeight: 280
    onCloseRequested: {
        forget()
        visible = false
    }

    // Fields and button above the touch keyboard, which comes up with the dialog.
    Column {
        anchors.fill: parent
        spacing: 16
        Row {
            width: parent.width
            spacing: 16
            StreamingInputField {
                id: user
                width: (parent.width - parent.spacing) / 2
                label: qsTr("User name")
                inputName: "streamingUserField"
                onAccepted: password.openKeyboard()
            }
            StreamingInputField {
                id: password
                width: (parent.width - parent.spacing) / 2
                label: qsTr("Password")
                inputName: "streamingPasswordField"
                password: true
                onAccepted: dialog.send()
            }
        }
        Item {
            width: parent.width
            height: 60
            Text {
                objectName: "streamingLoginUnavailable"
                anchors { left: parent.left; right: loginButton.left; rightMargin: 16; verticalCenter: parent.verticalCenter }
                visible: !dialog.canLogin
                wrapMode: Text.WordWrap
                color: ids.dimText
                font.pixelSize: 20
                text: qsTr("This service cannot be logged in to on this player")
            }
            Items.Button {
                id: loginButton
                objectName: "streamingLoginButton"
                anchors.right: parent.right
                height: 60
                text: qsTr("LOG IN")
                lit: enabled
                litColor: ids.selection
                enabled: dialog.canLogin && user.text.length > 0 && password.text.length > 0
                onClicked: dialog.send()
            }
        }
    }
    Identifiers { id: ids }
}
