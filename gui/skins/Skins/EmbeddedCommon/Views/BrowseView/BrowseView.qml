import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "Components"

// The track browser: the list of the chosen source and the buttons that load the chosen track
// to a deck.
Rectangle {
    id: browseView

    property int decks: 2
    readonly property var librarian: Tessel.librarianController
    readonly property var collection: librarian ? librarian.collectionController : null

    signal closeRequested()

    Identifiers { id: ids }

    objectName: "browseView"
    color: ids.background

    onVisibleChanged: {
        // The load requests take the selection of the list the browser shows.
        if (visible && librarian)
            librarian.updateCurrentCollectionController()
    }

    TrackList {
        id: trackList
        controller: browseView.collection
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: buttons.top; bottomMargin: 8 }
    }

    Row {
        id: buttons
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 12 }
        spacing: 16

        Repeater {
            model: browseView.decks
            delegate: Items.Button {
                objectName: "loadToDeck" + (index + 1)
                width: 240
                text: qsTr("LOAD TO DECK %1").arg(index + 1)
                onClicked: {
                    var load = Tessel.getProperty("/Client/Librarian/LoadToDeck" + (index + 1))
                    // The library controller loads the current row and switches the request off.
                    if (load && load.translator)
                        load.translator.state = true
                }
            }
        }
        Items.Button {
            objectName: "closeBrowseView"
            text: qsTr("CLOSE")
            onClicked: browseView.closeRequested()
        }
    }
}
