import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "SortMenu" as SortMenu

// The fields the search looks in: each one lit is searched; a tap takes a field in or out and
// searches again.
Rectangle {
    id: dialog

    readonly property var librarian: Tessel.librarianController
    readonly property var fields: ["song", "artist", "album", "bpm", "key", "genre", "year", "comment", "label", "composer", "remixer"]
    // The fields searched, as the library holds them; read again at each change.
    property var searched: []

    signal closeRequested()

    Identifiers { id: ids }
    SortMenu.SortMenu { id: names; visible: false }

    function refresh() {
        searched = librarian ? librarian.searchConstraintRolesList() : []
    }
    function toggle(role) {
        if (!librarian)
            return
        librarian.changeSearchConstraint(role, searched.indexOf(role) < 0)
        refresh()
    }

    objectName: "searchMenuDialog"
    width: 560
    height: heading.height + grid.height + 72
    radius: 8
    color: ids.panel
    border.color: ids.selection
    border.width: 2
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: refresh()

    MouseArea { anchors.fill: parent }

    Text {
        id: heading
        anchors { left: parent.left; top: parent.top; margins: 20 }
        color: ids.text
        font.pixelSize: 26
        font.bold: true
        text: qsTr("Search in")
    }
    Text {
        objectName: "closeSearchMenu"
        anchors { right: parent.right; top: parent.top; margins: 16 }
        color: ids.dimText
        font.pixelSize: 28
        text: "\u2715"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: dialog.closeRequested()
        }
    }
    Grid {
        id: grid
        anchors { horizontalCenter: parent.horizontalCenter; top: heading.bottom; topMargin: 16 }
        columns: 2
        spacing: 12

        Repeater {
            model: dialog.fields
            delegate: Items.Button {
                objectName: "searchIn_" + modelData
                width: 250
                height: 56
                fontSize: 20
                lit: dialog.searched.indexOf(modelData) >= 0
                litColor: ids.selection
                text: names.nameOf(modelData)
                onClicked: dialog.toggle(modelData)
            }
        }
    }
}
