import QtQuick 2.12
import "../.."
import "../../Items" as Items
import "../../../Common/StateNodes" as State

// The tracks of what was opened or searched in the active service, page after page; each row
// loads to a deck (the file is fetched first), from its own buttons or from the load-to-deck
// menu a tap on the row asks the controller for.
Item {
    id: panel

    property var providers: null
    readonly property var controller: providers && providers.collectionController ? providers.collectionController : null
    readonly property var model: controller ? controller.collectionModel : null

    // The row tapped last: the one the load-to-deck menu loads.
    property int pickedRow: -1

    Identifiers { id: ids }
    State.QmlStateNode { id: preLoadCheck; path: "/Client/Librarian/StreamingProviders/StreamingPreLoadCheck" }
    State.QmlStateNode { id: loadMenu; path: "/Qml/ShowLoadToDeckMenu" }

    // The row becomes the selection; the controller opens the menu when it may be loaded now.
    function pick(row) {
        if (!controller || !model || !controller.collectionSelectionModel)
            return
        pickedRow = row
        loadMenu.set(false)
        // The current row, alone selected (clear and select, whole rows): auto play goes on
        // from it too.
        controller.collectionSelectionModel.setCurrentIndex(model.index(row, 0), 0x0003 | 0x0020)
        preLoadCheck.trigger()
    }
    function loadPicked(deck) {
        loadMenu.set(false)
        if (pickedRow >= 0)
            providers.getAndLoadTrack(pickedRow, deck, false)
    }

    objectName: "streamingTracks"

    Text {
        objectName: "streamingTracksEmpty"
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 16 }
        visible: tracks.count === 0
        horizontalAlignment: Text.AlignHCenter
        color: ids.dimText
        font.pixelSize: 22
        text: !panel.providers ? qsTr("No streaming service is available on this player")
                               : qsTr("Open a list or search to see its tracks")
    }
    ListView {
        id: tracks
        anchors.fill: parent
        clip: true
        spacing: 4
        model: panel.model
        delegate: Rectangle {
            objectName: "streamingTrack" + index
            readonly property string title: model.song !== undefined && model.song !== null ? model.song : ""
            readonly property bool loadingRow: model.song === undefined || model.song === null
            readonly property int trackRow: index
            width: ListView.view.width
            height: 64
            radius: 4
            color: panel.pickedRow === index && loadMenu.on ? ids.selection : ids.panel
            MouseArea {
                anchors { left: parent.left; right: buttons.left; top: parent.top; bottom: parent.bottom }
                enabled: !parent.loadingRow
                onClicked: panel.pick(parent.trackRow)
            }
            Column {
                anchors { left: parent.left; right: buttons.left; leftMargin: 16; rightMargin: 12; verticalCenter: parent.verticalCenter }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    color: model.fileMissing === true ? ids.dimText : ids.text
                    font.pixelSize: 20
                    text: parent.parent.loadingRow ? qsTr("Loading…") : parent.parent.title
                }
                Text {
                    width: parent.width
                    visible: !parent.parent.loadingRow
                    elide: Text.ElideRight
                    color: ids.dimText
                    font.pixelSize: 16
                    text: [model.artist, model.length].filter(function(part) { return part && part.length > 0 }).join(" · ")
                }
            }
            Row {
                id: buttons
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 8
                visible: !parent.loadingRow
                Repeater {
                    model: 2
                    delegate: Items.Button {
                        objectName: "streamingTrack" + parent.parent.trackRow + "Deck" + (index + 1)
                        width: 72
                        height: 48
                        text: String(index + 1)
                        onClicked: panel.providers.getAndLoadTrack(parent.parent.trackRow, index + 1, false)
                    }
                }
            }
        }
        // The last row on show asks for the next page.
        onAtYEndChanged: {
            if (atYEnd && count > 0 && panel.model && panel.model.canLazyLoadMore
                    && typeof panel.providers.fetchMore === "function")
                panel.providers.fetchMore(panel.model.lastLazyLoadAction, panel.model.rowCount())
        }
    }
    Rectangle {
        objectName: "streamingLoadToDeckMenu"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 16 }
        width: menuRow.width + 32
        height: menuRow.height + 32
        radius: 6
        color: ids.panel
        border.color: ids.selection
        visible: loadMenu.on
        Row {
            id: menuRow
            anchors.centerIn: parent
            spacing: 12
            Repeater {
                model: 2
                delegate: Items.Button {
                    objectName: "streamingLoadToDeckMenuDeck" + (index + 1)
                    width: 160
                    height: 56
                    text: qsTr("DECK %1").arg(index + 1)
                    onClicked: panel.loadPicked(index + 1)
                }
            }
            Items.Button {
                objectName: "streamingLoadToDeckMenuCancel"
                width: 160
                height: 56
                text: qsTr("CANCEL")
                onClicked: loadMenu.set(false)
            }
        }
    }
}
