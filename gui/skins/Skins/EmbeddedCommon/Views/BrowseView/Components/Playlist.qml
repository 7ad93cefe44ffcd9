import QtQuick 2.12
import Tessel 1.0
import "../../../Items" as Items
import "../../../Items/MessageBoxes" as MessageBoxes

// The playlists of the current drive, each shown with its tracks in its own order, and the
// button that makes a new one. The playlist shown can be emptied, after a question over the
// whole screen.
Crates {
    id: panel

    readonly property var collection: Tessel.librarianController ? Tessel.librarianController.collectionController : null

    // The question stands over the whole screen (the window's top item), not over this panel.
    function screenRoot(item) {
        while (item && item.parent && item.parent.parent)
            item = item.parent
        return item
    }

    controller: Tessel.librarianController ? Tessel.librarianController.playlistsController : null
    title: qsTr("PLAYLISTS")
    allText: ""
    createText: qsTr("NEW PLAYLIST")
    rowName: "playlist"

    Items.Button {
        objectName: "clearPlaylist"
        anchors { right: parent.right; top: parent.top }
        width: 96
        height: 32
        fontSize: 16
        text: qsTr("CLEAR")
        visible: panel.collection !== null && panel.collection.isCurrentCollectionPlaylist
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
