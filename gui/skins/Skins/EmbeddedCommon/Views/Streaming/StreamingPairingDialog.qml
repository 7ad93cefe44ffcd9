import QtQuick 2.12
import "../.."
import "../../Items" as Items

// A service that pairs the player with an account elsewhere: the address to open on a phone or
// computer and the code to type there, with the time left; CANCEL ends the pairing.
StreamingDialog {
    id: dialog

    property var providers: null
    property string providerName
    property string activationLink
    property string code
    property string error
    property int secondsLeft: -1

    function open(name, link) {
        providerName = name
        activationLink = link
        code = ""
        error = ""
        secondsLeft = -1
        visible = true
    }
    function cancel() {
        if (providers && typeof providers.cancelPairing === "function")
            providers.cancelPairing()
        visible = false
    }

    objectName: "streamingPairingDialog"
    title: qsTr("Pair with %1").arg(providerName)
    closeName: "cancelStreamingPairing"
    onCloseRequested: cancel()

    Connections {
        target: dialog.providers ? dialog.providers : null
        ignoreUnknownSignals: true
        function onPairingCode(code) { dialog.code = code }
        function onPairingURI(pairingURI) { dialog.activationLink = pairingURI }
        function onPairingCountdown(timeLeft) { dialog.secondsLeft = timeLeft }
        function onPairingError(errorMessage) { dialog.error = errorMessage }
        function onPairingCancellation() { dialog.visible = false }
        function onLoginSuccessful(providerName) { dialog.visible = false }
    }

    Column {
        anchors.fill: parent
        spacing: 14
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            color: ids.text
            font.pixelSize: 22
            text: qsTr("Open this address and enter the code shown:")
        }
        Text {
            objectName: "streamingPairingLink"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            color: ids.selection
            font.pixelSize: 24
            text: dialog.activationLink
        }
        Text {
            objectName: "streamingPairingCode"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            color: ids.text
            font.pixelSize: 48
            font.bold: true
            font.letterSpacing: 6
            text: dialog.code.length > 0 ? dialog.code : qsTr("Waiting for the code")
        }
        Text {
            width: parent.width
            visible: dialog.secondsLeft >= 0
            horizontalAlignment: Text.AlignHCenter
            color: ids.dimText
            font.pixelSize: 20
            text: qsTr("%1 s left").arg(dialog.secondsLeft)
        }
        Text {
            objectName: "streamingPairingError"
            width: parent.width
            visible: dialog.error.length > 0
            wrapMode: Text.WordWrap
            color: ids.warning
            font.pixelSize: 20
            text: dialog.error
        }
    }
    Identifiers { id: ids }
}
