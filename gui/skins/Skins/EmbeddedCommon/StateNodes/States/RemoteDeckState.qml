import QtQml 2.12
import "../../../Common/StateNodes" as State

// The picker of another player's deck is up while "ShowRemoteDeckPicker" is on; the engine switches it on for a deck loaded from the network and off when that is done.
QtObject {
    id: view

    readonly property var request: State.QmlStateNode { path: "/GUI/ShowRemoteDeckPicker" }
    readonly property bool shown: request.on

    function open() {
        request.set(true)
    }
    function close() {
        request.set(false)
    }
    function toggle() {
        request.set(!shown)
    }
}
