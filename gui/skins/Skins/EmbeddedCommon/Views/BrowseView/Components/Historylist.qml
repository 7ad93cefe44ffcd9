import QtQuick 2.12
import Tessel 1.0
import "../../../Items" as Items
import "../../../Items/MessageBoxes" as MessageBoxes

// The history lists of the current drive: the tracks played in each session, in their order.
// The player writes them itself; they are not made here. The history list shown can be
// cleared, after a question over the whole screen.
Crates {
    id: panel

    // The question stands over the whole screen (the window's top item), not over this view alone.
    function screenRoot(item) {
        while (item && item.parent && item.parent.parent)
            item = item.parent
        return item
    }

    readonly property var collection: Tessel.librarianController ? Tessel.librarianController.collectionController : null

    controller: Tessel.librarianController ? Tessel.librarianController.historylistsController : null
    title: qsTr("HISTORY")
    allText: ""
    createText: ""
    rowName: "historylist"

    Items.Button {
        objectName: "clearHistorylist"
        anchors { right: parent.right; top: parent.top }
        width: 96
        height: 32
        fontSize: 16
        text: qsTr("CLEAR")
        visible: panel.collection !== null && panel.collection.isCurrentCollectionHistorylist
                 && panel.controller !== null && panel.controller.selectedTitle.length > 0
        onClicked: clearQuestion.open = true
    }
    MessageBoxes.ClearTrackListMessageBox {
        id: clearQuestion
        parent: panel.screenRoot(panel)
        anchors.fill: parent
        listName: panel.controller ? panel.shownName(panel.controller.selectedTitle) : ""
    }
}
