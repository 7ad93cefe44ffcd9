import QtQuick 2.12
import "../../.."
import "../../../Items" as Items
import "SortMenu" as SortMenu

// The fields the search looks in: each one lit is searched; a tap takes a field in or out and
// searches again. Its owner gives the panel, its title and its close button.
Item {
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
    implicitHeight: grid.height
    onVisibleChanged: if (visible) refresh()
    Component.onCompleted: refresh()

    Grid {
        id: grid
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top }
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
