import QtQml 2.12
import "../../../Common/StateNodes" as State

// The browser's filter boxes (genre, artist, album, BPM, key) show while "ShowFilterBoxes" is on.
QtObject {
    id: view

    readonly property var request: State.QmlStateNode { path: "/GUI/ShowFilterBoxes" }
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
