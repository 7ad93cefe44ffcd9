import QtQuick 2.12
import "../../.."

// A column header of the track list: a tap sorts the list by its column, a second tap the
// other way round. The arrow shows the column the list is sorted by.
Item {
    id: header

    // The collection model's role name ("song", "artist", "bpm", ...).
    property string role
    property alias text: label.text
    property var controller: null
    // The list's sorting, as its controller reports it.
    property string sortRole
    property bool descending: false
    readonly property bool current: sortRole === role

    signal sorted()

    Identifiers { id: ids }

    height: 40
    width: label.implicitWidth + arrow.implicitWidth + 24

    Text {
        id: label
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        color: header.current ? ids.selection : ids.dimText
        font.pixelSize: 18
        font.bold: true
    }
    Text {
        id: arrow
        anchors { left: label.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
        visible: header.current
        color: ids.selection
        font.pixelSize: 16
        text: header.descending ? "\u25BC" : "\u25B2"
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -8
        onClicked: {
            if (!header.controller)
                return
            var again = header.controller.getLastSortingRole() === header.role
            var ascending = header.controller.getLastSortOrder() === Qt.AscendingOrder
            header.controller.sortColumn(header.role, again && ascending ? Qt.DescendingOrder : Qt.AscendingOrder,
                                         false)
            header.sorted()
        }
    }
}
