import QtQml 2.12
import "../../../Common/StateNodes" as State

// The password dialog is up while the controller asks for the selected network's passphrase;
// the passphrase goes to the controller, never into the state tree.
QtObject {
    id: dialog

    property var controller: null
    readonly property var request: State.QmlStateNode { path: "/Client/Wifi/ShowWifiPasswordDialog" }
    readonly property bool shown: request.on

    function send(password) {
        if (controller && typeof controller.connect === "function")
            controller.connect(password)
        request.set(false)
    }
    function cancel() {
        if (controller && typeof controller.abortPasswordConnectionRequest === "function")
            controller.abortPasswordConnectionRequest()
        if (controller && typeof controller.enteringPasswordCanceled === "function")
            controller.enteringPasswordCanceled()
        request.set(false)
    }
}
