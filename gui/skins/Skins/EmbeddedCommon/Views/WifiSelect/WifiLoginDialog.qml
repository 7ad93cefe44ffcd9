import QtQuick 2.12
import "../../StateNodes/States"

// The controller's password request over the screen, in its upper half, so that the touch
// keyboard below leaves it in sight; and its report when the attempt fails.
Rectangle {
    id: dialog

    property var controller: null
    property string reason
    readonly property bool failedShown: reason.length > 0

    WifiPasswordDialogState { id: request; controller: dialog.controller }
    WifiSelectState { id: wifi; controller: dialog.controller }
    readonly property var service: wifi.networks && wifi.selectedRow >= 0 ? wifi.networks.get(wifi.selectedRow) : null

    objectName: "wifiLoginDialog"
    visible: request.shown || failedShown
    color: "#99000000"

    MouseArea { anchors.fill: parent }

    // The keyboard comes up with the request.
    Connections {
        target: request
        function onShownChanged() {
            if (request.shown)
                login.open()
        }
    }
    Connections {
        target: dialog.controller
        ignoreUnknownSignals: true
        function onLoginFailed(reason) {
            dialog.reason = reason
        }
    }

    WifiLogin {
        id: login
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 80 }
        visible: request.shown
        networkName: dialog.service && dialog.service.name !== undefined ? dialog.service.name : ""
        onConnectRequested: request.send(password)
        onCancelRequested: request.cancel()
    }
    WifiLoginFailed {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 80 }
        visible: dialog.failedShown && !request.shown
        reason: dialog.reason
        // Read, the attempt is over: the other networks join on their own again and the list
        // follows the daemon again.
        onCloseRequested: {
            dialog.reason = ""
            if (dialog.controller && typeof dialog.controller.enteringPasswordCanceled === "function")
                dialog.controller.enteringPasswordCanceled()
        }
    }
}
