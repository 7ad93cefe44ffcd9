import QtQuick 2.12
import "../../../.."
import "../../../../Items" as Items

// The sort menu: the fields the track list can be ordered by. A tap on a field sorts the list
// by it, ascending; a tap on the field it is ordered by turns the order round. The menu
// closes with the choice. Its owner gives the panel, its title and its close button.
Item {
    id: dialog

    // The list the menu sorts (a collection controller), or null.
    property var controller: null
    property string sortRole
    property bool descending: false
    // Playlists have an order of their own to go back to.
    property bool withPlayOrder: false
    readonly property var fields: withPlayOrder
                                  ? ["playOrder", "song", "artist", "album", "bpm", "key", "length", "genre", "rating", "year", "dateImported"]
                                  : ["song", "artist", "album", "bpm", "key", "length", "genre", "rating", "year", "dateImported"]

    signal closeRequested()

    Identifiers { id: ids }
    SortMenu { id: names; visible: false }

    function choose(role) {
        if (controller)
            controller.sortColumn(role, role === sortRole && !descending ? Qt.DescendingOrder : Qt.AscendingOrder, false)
        closeRequested()
    }

    objectName: "sortMenuDialog"
    implicitHeight: grid.height

    Grid {
        id: grid
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top }
        columns: 2
        spacing: 12

        Repeater {
            model: dialog.fields
            delegate: Items.Button {
                readonly property bool current: dialog.sortRole === modelData

                objectName: "sortBy_" + modelData
                width: 250
                height: 60
                fontSize: 20
                lit: current
                litColor: ids.selection
                text: names.nameOf(modelData) + (current ? (dialog.descending ? "  \u25BC" : "  \u25B2") : "")
                onClicked: dialog.choose(modelData)
            }
        }
    }
}
