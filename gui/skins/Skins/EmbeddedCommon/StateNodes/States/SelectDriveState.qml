import QtQml 2.12
import "../../../Common/StateNodes" as State

// The choice of the source drive is asked while "SelectDatabaseSource" is on: at start-up unless there is exactly one drive, and whenever the DJ asks for it.
QtObject {
    id: view

    readonly property var request: State.QmlStateNode { path: "/GUI/SelectDatabaseSource" }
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
