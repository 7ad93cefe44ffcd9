import QtQuick 2.12
import "../../../.."
import "../../../../Items" as Items

// The top of the file browser: one folder up, and where the browser is.
Item {
    id: header

    // The folder shown, and the top entry it lies in; both empty at the top.
    property string folder
    property string topFolder
    property string topName

    signal upRequested()

    Identifiers { id: ids }

    height: 72

    Items.Button {
        id: up
        objectName: "folderUpButton"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: 96
        enabled: header.folder.length > 0
        text: "\u2191"
        fontSize: 28
        onClicked: header.upRequested()
    }
    Text {
        anchors { left: up.right; leftMargin: 16; right: parent.right; verticalCenter: parent.verticalCenter }
        elide: Text.ElideLeft
        color: ids.text
        font.pixelSize: 22
        // The path below the top entry, under the entry's own name.
        text: header.folder.length === 0 ? qsTr("Favorites, drives and players")
                                         : header.topName + header.folder.substring(header.topFolder.length)
    }
}
