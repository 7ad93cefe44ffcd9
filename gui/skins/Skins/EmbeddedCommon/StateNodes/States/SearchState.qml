import QtQml 2.12
import "../../../Common/StateNodes" as State

// The browser's search: the tracks shown are those that match while the text is not empty.
QtObject {
    id: search

    property string path: "/Client/Librarian/Collection/Search"
    readonly property var query: State.QmlStateNode { path: search.path }
    readonly property string text: query.text
    readonly property bool active: text.length > 0

    function find(text) {
        if (query.available)
            query.translator.string = text
    }
    function clear() {
        find("")
    }
}
