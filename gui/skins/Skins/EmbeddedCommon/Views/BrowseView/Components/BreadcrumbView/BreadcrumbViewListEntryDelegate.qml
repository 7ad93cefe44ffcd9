import QtQuick 2.12
import "../../../.."
import "../Components" as Parts
import "../../../../Items" as Items

// One entry of the file browser: a folder (a drive, a favourite) or an audio file, which
// shows its length and tempo as the track list's rows do once the library knows them.
Rectangle {
    id: entry

    property string fileName
    property bool isFolder: false
    property string path
    property bool selected: false
    // A file's "length" and "bpm" roles; none for a folder.
    property var length
    property var bpm

    signal tapped()

    Identifiers { id: ids }

    height: 56
    color: selected ? ids.selection : ids.panel

    // The platform's icon of the folder or file, in the text colour; the glyph stands in while
    // there is none (a path no icon is known for, or one still being read).
    Item {
        id: kind
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 28
        height: 28

        Items.ColoredImage {
            id: icon
            objectName: entry.objectName.length > 0 ? entry.objectName + "Icon" : ""
            anchors.fill: parent
            // A folder's path ends with '/': the provider knows its kind also where it is not
            // on this player.
            source: entry.path.length === 0 ? ""
                    : "image://icon/" + entry.path + (entry.isFolder && entry.path.slice(-1) !== "/" ? "/" : "")
            color: entry.selected ? ids.text : ids.dimText
            visible: ready
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: !icon.ready
            color: entry.selected ? ids.text : ids.dimText
            font.pixelSize: 22
            text: entry.isFolder ? "\u25B8" : "\u266A"
        }
    }
    Parts.Song {
        anchors { left: kind.right; leftMargin: 8; right: details.left; rightMargin: 16; verticalCenter: parent.verticalCenter }
        elide: Text.ElideMiddle
        color: ids.text
        value: entry.fileName
    }
    Row {
        id: details
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 24
        visible: !entry.isFolder

        Parts.Length {
            color: entry.selected ? ids.text : ids.dimText
            value: entry.length
        }
        Parts.Bpm {
            width: 48
            color: ids.text
            value: entry.bpm
            // A file the library has not read yet shows nothing, not a dash in every row.
            visible: bpm.length > 0
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: entry.tapped()
        // A quick second tap comes as a double click, without its own click: it is the tap
        // that opens a selected folder.
        onDoubleClicked: entry.tapped()
    }
}
