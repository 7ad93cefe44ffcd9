import QtQuick 2.12
import "../.."

// One list of the active service (its playlists and categories, its filters, its search
// results): a row per entry, a tap opens it; in place of the rows, why there are none.
Item {
    id: panel

    // A state of States/: its model, its empty text and its open(row).
    property var lists: null
    property string rowName: "streamingPlaylist"
    readonly property string emptyText: lists ? lists.emptyText : ""

    Identifiers { id: ids }

    objectName: "streamingPlaylists"

    Text {
        objectName: panel.objectName + "Empty"
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 24 }
        visible: panel.emptyText.length > 0 || rows.count === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 24
        text: panel.emptyText.length > 0 ? panel.emptyText : qsTr("Nothing to show")
    }
    ListView {
        id: rows
        anchors.fill: parent
        visible: panel.emptyText.length === 0
        clip: true
        spacing: 6
        model: visible && panel.lists ? panel.lists.model : null
        delegate: Rectangle {
            objectName: panel.rowName + index
            width: ListView.view.width
            height: 64
            radius: 6
            color: area.pressed ? Qt.lighter(ids.button, 1.4) : ids.panel
            Text {
                anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
                elide: Text.ElideRight
                color: ids.text
                font.pixelSize: 22
                text: model.display !== undefined ? model.display : (model.name !== undefined ? model.name : "")
            }
            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: panel.lists.open(index)
            }
        }
    }
}
