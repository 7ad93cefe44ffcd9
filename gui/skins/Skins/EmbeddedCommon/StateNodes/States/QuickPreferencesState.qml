import QtQml 2.12
import "../../../Common/StateNodes" as State

// The quick preferences (a controller's shortcut button) are up while "ShowQuickPreferences" is on.
QtObject {
    id: view

    readonly property var request: State.QmlStateNode { path: "/GUI/ShowQuickPreferences" }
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
