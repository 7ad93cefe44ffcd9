import QtQml 2.12
import "../../../Common/StateNodes" as State

// The browser: up while "ShowBrowseView" is on, showing the collection that
// "/Client/Librarian/Collections" names (the library's crates, its playlists, the files).
QtObject {
    id: navigation

    readonly property var request: State.QmlStateNode { path: "/GUI/ShowBrowseView" }
    readonly property var collections: State.QmlStateNode { path: "/Client/Librarian/Collections" }
    readonly property bool shown: request.on
    readonly property string collection: collections.text

    function open() {
        request.set(true)
    }
    function close() {
        request.set(false)
    }
    function toggle() {
        request.set(!shown)
    }
    // Another collection in the browser; the library follows the name.
    function show(name) {
        if (collections.available && collections.text !== name)
            collections.translator.string = name
    }
}
