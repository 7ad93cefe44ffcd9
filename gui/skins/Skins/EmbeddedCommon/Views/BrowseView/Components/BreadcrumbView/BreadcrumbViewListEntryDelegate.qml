import QtQuick 2.12
import "../../../.."

// One entry of the file browser: a folder (a drive, a favourite) or an audio file.
Rectangle {
    id: entry

    property string fileName
    property bool isFolder: false
    property string path
    property bool selected: false

    signal tapped()

    Identifiers { id: ids }

    height: 56
    color: selected ? ids.selection : ids.panel

    Text {
        id: kind
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 28
        color: entry.selected ? ids.text : ids.dimText
        font.pixelSize: 22
        text: entry.isFolder ? "\u25B8" : "\u266A"
    }
    Text {
        anchors { left: kind.right; leftMargin: 8; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        elide: Text.ElideMiddle
        color: ids.text
        font.pixelSize: 22
        text: entry.fileName
    }
    MouseArea {
        anchors.fill: parent
        onClicked: entry.tapped()
        // A quick second tap comes as a double click, without its own click: it is the tap
        // that opens a selected folder.
        onDoubleClicked: entry.tapped()
    }
}
