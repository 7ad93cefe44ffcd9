import QtQuick 2.12
import "../../.."

// The tracks of the shown list; a tap makes a track the one the load buttons take.
ListView {
    id: trackList

    // The library's list controller (its model and its current row), or null.
    property var controller: null
    readonly property var selection: controller ? controller.collectionSelectionModel : null
    // Where the columns start, shared with the headers above the list.
    readonly property real artistX: width * 0.5

    signal rowTapped(int row)

    Identifiers { id: ids }

    objectName: "trackList"
    clip: true
    model: controller && controller.collectionModel ? controller.collectionModel : null
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds

    delegate: Rectangle {
        id: row

        readonly property string title: model.song !== undefined && model.song !== null ? String(model.song) : ""
        readonly property string artist: model.artist !== undefined && model.artist !== null ? String(model.artist) : ""
        readonly property string bpm: model.bpm !== undefined && model.bpm !== null ? String(model.bpm) : ""
        // The controller's current row, which the load buttons take.
        readonly property bool chosen: trackList.selection && trackList.selection.currentIndex.valid
                                       ? trackList.selection.currentIndex.row === index : ListView.isCurrentItem

        objectName: "track" + index
        width: trackList.width
        height: 56
        color: chosen ? ids.selection : (index % 2 ? ids.panel : ids.background)

        Text {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: trackList.artistX - 32
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 22
            text: row.title
        }
        Text {
            anchors { left: parent.left; leftMargin: trackList.artistX; verticalCenter: parent.verticalCenter }
            width: parent.width * 0.35
            elide: Text.ElideRight
            color: ids.dimText
            font.pixelSize: 20
            text: row.artist
        }
        Text {
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            color: ids.text
            font.pixelSize: 20
            text: row.bpm
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                trackList.currentIndex = index
                if (trackList.controller)
                    trackList.controller.setCurrentIndex(index)
                trackList.rowTapped(index)
            }
        }
    }

    Text {
        objectName: "emptyTrackList"
        anchors.centerIn: parent
        visible: trackList.count === 0
        color: ids.dimText
        font.pixelSize: 24
        text: qsTr("No tracks")
    }
}
