import QtQuick 2.12
import QtQml.Models 2.12
import "../.."
import "../../Items" as Items

// One tree of the active service (its playlists and categories, or what a search found): the
// rows of the branch on show, a tap opens one; BACK goes up; in place of the rows, why there
// are none.
Item {
    id: panel

    // A StreamingTreeState: its model, branch, empty text, open(row, isFolder) and back().
    property var lists: null
    property string rowName: "streamingPlaylist"
    readonly property string emptyText: lists ? lists.emptyText : ""

    Identifiers { id: ids }

    objectName: "streamingPlaylists"

    Row {
        id: header
        spacing: 12
        height: panel.lists && panel.lists.depth > 0 ? 56 : 0
        visible: height > 0
        Items.Button {
            objectName: panel.rowName + "Back"
            width: 140
            height: 56
            text: qsTr("BACK")
            onClicked: panel.lists.back()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: ids.text
            font.pixelSize: 24
            font.bold: true
            text: panel.lists ? panel.lists.title : ""
        }
    }
    Text {
        objectName: panel.objectName + "Empty"
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 24 }
        visible: panel.emptyText.length > 0 || rows.count === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: ids.dimText
        font.pixelSize: 24
        text: panel.emptyText.length > 0 ? panel.emptyText : qsTr("Nothing to show")
    }
    ListView {
        id: rows
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; topMargin: header.visible ? 8 : 0 }
        visible: panel.emptyText.length === 0
        clip: true
        spacing: 6
        model: DelegateModel {
            model: rows.visible && panel.lists ? panel.lists.model : null
            rootIndex: panel.lists && panel.lists.rootIndex ? panel.lists.rootIndex : undefined
            delegate: Rectangle {
                objectName: panel.rowName + index
                property string name: model.display !== undefined ? model.display : ""
                width: ListView.view.width
                height: 64
                radius: 6
                color: area.pressed ? Qt.lighter(ids.button, 1.4) : ids.panel
                Text {
                    anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
                    elide: Text.ElideRight
                    color: ids.text
                    font.pixelSize: 22
                    text: parent.name
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    // Categories and the search's category rows unfold; lists open their tracks.
                    onClicked: panel.lists.open(index, model.forceFolder === true || panel.lists.unfoldsTop && panel.lists.depth === 0)
                }
            }
        }
    }
}
