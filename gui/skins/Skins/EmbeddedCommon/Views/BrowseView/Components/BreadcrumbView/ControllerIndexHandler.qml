import QtQuick 2.12
import "../../../../../Common/StateNodes" as State

// The list's current row as the library holds it ("CurrentIndex": a controller's encoder, a
// script or another player moves it): the list keeps that row in sight. The row's selection is
// the library's; this only scrolls.
Item {
    id: handler

    // The list to keep the row in sight in.
    property var list: null
    property string path: "/Client/Librarian/Collection/CurrentItemIndex"

    readonly property int row: index.available ? index.unnormalized : -1

    State.QmlStateNode { id: index; path: handler.path }

    function follow() {
        if (!list || row < 0 || row >= list.count)
            return
        list.positionViewAtIndex(row, ListView.Contain)
    }

    onRowChanged: follow()
    Connections {
        target: handler.list
        ignoreUnknownSignals: true
        // Rows read after the index moved still bring it into sight.
        function onCountChanged() {
            handler.follow()
        }
    }
}
