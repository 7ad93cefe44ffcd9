import QtQuick 2.12
import "../../.."

// The tracks of the shown list; a tap makes a track the one the load buttons take.
ListView {
    id: trackList

    // The library's list controller (its model and its current row), or null.
    property var controller: null

    Identifiers { id: ids }

    objectName: "trackList"
    clip: true
    model: controller && controller.collectionModel ? controller.collectionModel : null
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds

    delegate: Rectangle {
        objectName: "track" + index
        width: trackList.width
        height: 56
        color: ListView.isCurrentItem ? ids.selection : (index % 2 ? ids.panel : ids.background)

        Text {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: parent.width * 0.45
            elide: Text.ElideRight
            color: ids.text
            font.pixelSize: 22
            text: model.song !== undefined ? model.song : ""
        }
        Text {
            anchors { left: parent.left; leftMargin: parent.width * 0.5; verticalCenter: parent.verticalCenter }
            width: parent.width * 0.35
            elide: Text.ElideRight
            color: ids.dimText
            font.pixelSize: 20
            text: model.artist !== undefined ? model.artist : ""
        }
        Text {
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            color: ids.text
            font.pixelSize: 20
            text: model.bpm !== undefined && model.bpm !== null ? String(model.bpm) : ""
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                trackList.currentIndex = index
                if (trackList.controller)
                    trackList.controller.setCurrentIndex(index)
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
