import QtQuick 2.12
import "../.."
import "../../Items" as Items

// The tracks of what was opened or searched in the active service, page after page; each row
// loads to a deck (the file is fetched first).
Item {
    id: panel

    property var providers: null
    readonly property var controller: providers && providers.collectionController ? providers.collectionController : null
    readonly property var model: controller ? controller.collectionModel : null

    Identifiers { id: ids }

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
            color: ids.panel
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
}
