import QtQml 2.12
import "../../../Common/StateNodes" as State

// The drives' eject view is up while "EjectDatabaseSource" is on (the browser's EJECT, the player's Eject button).
QtObject {
    id: view

    readonly property var request: State.QmlStateNode { path: "/GUI/EjectDatabaseSource" }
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
