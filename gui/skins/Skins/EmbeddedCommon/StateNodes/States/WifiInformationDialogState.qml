import QtQml 2.12
import "../../../Common/StateNodes" as State

// The details of the selected network are up while "ShowWifiInformationDialog" is on.
QtObject {
    id: information

    readonly property var request: State.QmlStateNode { path: "/Client/Wifi/ShowWifiInformationDialog" }
    readonly property bool shown: request.on

    function close() {
        request.set(false)
    }
}
